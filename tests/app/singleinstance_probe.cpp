// Takes the single-instance name in a process of its own: prints "acquired",
// "taken" or "unavailable" (exit 0, 1, 2); with "hold" it then keeps the name
// until stdin closes or it is killed.
#include "app/SingleInstance.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 3;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const SingleInstance::Result result = instance.acquire();
    const char *text = result == SingleInstance::Acquired ? "acquired" : result == SingleInstance::AlreadyTaken ? "taken" : "unavailable";
    std::printf("%s\n", text);
    std::fflush(stdout);
    if (argc > 2 && std::strcmp(argv[2], "hold") == 0 && result == SingleInstance::Acquired) {
        while (std::getchar() != EOF) {
        }
    }
    return result == SingleInstance::Acquired ? 0 : result == SingleInstance::AlreadyTaken ? 1 : 2;
}
