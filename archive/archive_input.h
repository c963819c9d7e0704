// The joined volumes of the active reader's archive: one process-wide input stream beside the
// process-wide engine, for the one reader active at a time. The reader opens it and hands it to
// the engine as its byte source.
#pragma once

#include "input/input_stream.h"

InputStream& TheArchiveInput();
