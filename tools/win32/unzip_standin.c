/* The CD's "utils\unzip.exe": the installer only copies it into the runtime folder. */
#include <stdio.h>

int main(int argc, char **argv)
{
    (void)argv;
    printf("usage: unzip archive [-d folder]  (ZEQ sample CD utility)\n");
    if (argc > 1) {
        /* A stand-in: it must not look as if it had extracted anything. */
        printf("unzip: this sample utility extracts nothing\n");
        return 1;
    }
    return 0;
}
