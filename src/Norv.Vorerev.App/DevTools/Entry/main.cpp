/*
 * Hands the command line to DevHost::Run and returns its exit code.
 */
#include "Norv/Vorerev/App/DevTools/DevHost.h"

int main(int argc, char** argv) {
    return Norv::Vorerev::App::DevTools::DevHost::Run(argc, argv);
}
