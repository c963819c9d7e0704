// Which names a volume set may take: create never overwrites a file that is not part of the
// set it replaces.
#pragma once

#include <cstdint>
#include <string>

// Whether create may write the archive at path (user form) as a set of up to maxVolumes
// volumes (1: one file). The later volumes' names (path.002 and on, as the reader derives
// them) must be free or hold volumes of the archive now at path; they are not when another
// archive's first volume gives the same names, or when there is no archive at path.
// *ownsLaterVolumes tells whether later volumes found at those names belong to the archive at
// path (so that stale ones may be removed). false, with the reason, for a name that is taken.
bool CheckVolumeNames(const std::string& path, int32_t maxVolumes, bool* ownsLaterVolumes,
                      std::string* error);
