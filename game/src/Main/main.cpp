#include <cstdio>

int main()
{
    std::printf("qorhockey: engine self-check\n");
    return 0;
}
