// Entry point of every test program that uses the framework (see TestMain.h).
#include "TestMain.h"

int main (int argc, char** argv)
{
    return korvane::test::runFrameworkTests (argc, argv);
}
