/*
 * Gives the Windows wording behind the same three functions as PlatformText_unix.cpp, so a program
 * links just one of the two.
 */
#include "commandline/PlatformText.h"

#include "words/PortTexts.h"

std::string PortNameHint() {
    return std::string(Say(PortText::PortNameHintWindows));
}

std::string PortOptionHelp() {
    return std::string(Say(PortText::PortOptionWindows));
}

std::string PortsHelp() {
    return std::string(Say(PortText::PortsHelpWindows));
}
