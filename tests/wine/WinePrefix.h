// The throwaway wine prefix that every test of this program runs in: made
// and booted once before the first test, on an Xvfb display of its own, with
// a CJK face for the window's font; shut down and removed after the last.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WinePaths.h"
#include "support/ChildProcess.h"

class WinePrefix : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// The prefix's folder.
const std::string& PrefixPath();
// The link that makes COMn of the prefix a device: dosdevices/comn.
std::string ComLink(int number);
// Makes COMn of the prefix known as a driver does, in
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (wine's own table lists only the ports
// it found when the prefix booted); `add` false takes it out again.
void RegisterComPort(int n, bool add);
// How a Windows program of the prefix names a file of this system.
std::string WindowsPath(const std::string& path);
// The wine loader, and the arguments that make it run the program `exe` of
// the Windows build with `args`.
const char* WineProgram();
std::vector<std::string> WineCommand(const std::string& exe, const std::vector<std::string>& args);
// The path of the program `exe` of the Windows build.
std::string WindowsProgram(const std::string& exe);
