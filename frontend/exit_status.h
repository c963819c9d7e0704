// The update program's exit statuses, so a calling script can tell the outcomes apart. What the
// program prints is the same whatever the status. An interrupt during the update (Ctrl-C, a
// signal that ends processes) ends the program as that interrupt would, once its temporary files
// are removed: by the signal on POSIX, with STATUS_CONTROL_C_EXIT on Win32.
#pragma once

enum ExitStatus : int {
    ExitSuccess = 0,       // the update ran to the end, the user declined, or the usage was shown
    ExitNotConfirmed = 1,  // the installed product could not be confirmed
    ExitFailed = 2,        // staging the archive or extracting it failed
    ExitNoAnswer = 3,      // no answer could be read
};
