/* A stand-in for the installed product's program file: the update program only reads its
   version information, so the program itself just says what it is. */
#include <stdio.h>

int main(void) {
    puts("Tamberly 95 (demonstration stand-in)");
    return 0;
}
