// The check that keeps every extracted file below its destination.
//
// A stored name comes from the archive, so it is not trusted: the part of it that is placed
// below the destination must be a plain relative path of backslash-separated names.
#pragma once

#include <cstddef>

// The Windows rules (reserved device names, names ending in a dot or a space, characters the
// file system refuses) apply in the Win32 build; both builds can test them.
#ifdef _WIN32
inline constexpr bool kWin32NameRules = true;
#else
inline constexpr bool kWin32NameRules = false;
#endif

// true when part, the length bytes of a stored name (OEM code page) that go below the
// destination, is safe to create there. Refused: an empty part or empty component (a leading,
// doubled or trailing backslash, which also covers UNC and device prefixes such as \\server
// and \\?\), a "." or ".." component, a colon anywhere (drive letters, streams), a forward
// slash (a separator to the platform, but not to the archive), a NUL byte, control characters
// (below 0x20, and 0x7F). With win32Rules also: < > " | ? *, components ending in a dot or a space,
// and the reserved device names CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9 in any case,
// alone or followed by an extension; COM and LPT followed by one character beyond ASCII too
// (COM², LPT¹...: the conversion into the system's code page may make it a superscript digit).
bool IsSafeStoredName(const char* part, size_t length, bool win32Rules);
