// Our UTF-8 strings as Qt's.
#pragma once

#include <QString>

#include <string>

inline QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}
