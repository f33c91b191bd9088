/*
 * Entry point: passes the command line unchanged to saver::Run and returns its result as the
 * process's exit code.
 */
#include "saver/TovraSaver.h"

int main(int argc, char** argv)
{
    return saver::Run(argc, argv);
}
