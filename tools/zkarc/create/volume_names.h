// Which names a volume set may take: create never overwrites a file that is not part of the
// set it replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether create may write the archive at path (user form) as a set of up to maxVolumes
// volumes (1: one file). The later volumes' names (path.002 and on, as the reader derives
// them) must be free or hold volumes of the archive now at path; they are not when another
// archive's first volume gives the same names, or when there is no archive at path.
// *ownsLaterVolumes tells whether later volumes found at those names belong to the archive at
// path (so that stale ones may be removed). false, with the reason, for a name that is taken:
// the reason says how volumes are named and suggests a name whose volumes are free.
bool CheckVolumeNames(const std::string& path, int32_t maxVolumes, bool* ownsLaterVolumes,
                      std::string* error);

// The later volumes (path.002 and on, as long as they follow each other) of the archive now at
// path (user form), in the system's form; none when there is no archive at path or when
// another archive's volumes take the same names.
std::vector<std::string> LaterVolumesAt(const std::string& path);

// Volumes are named after the archive's file name up to its first dot, as every reader of the
// format derives them; a name with more dots shares its volumes' names with its siblings
// ("my.data.v2.q" and "my.notes.q" both have "my.002"). Whether path's file name has more than
// one dot.
bool HasSeveralDots(const std::string& path);
// "volumes take the name up to its first dot (my.002, my.003, ...)": the rule, for path.
std::string VolumeNamingRule(const std::string& path);
// A name like path's with one dot at most (the dots before the last one become '_', and
// "-2", "-3", ... is added while needed) under which neither a file nor a second volume exists
// yet.
std::string NameWithVolumesOfItsOwn(const std::string& path);
