/*
 * Hands back this platform's port texts, each looked up at the call and copied into a string.
 */
#include "commandline/PlatformText.h"

#include "words/PortTexts.h"

std::string PortNameHint() {
    return std::string(Say(PortText::PortNameHintUnix));
}

std::string PortOptionHelp() {
    return std::string(Say(PortText::PortOptionUnix));
}

std::string PortsHelp() {
    return std::string(Say(PortText::PortsHelpUnix));
}
