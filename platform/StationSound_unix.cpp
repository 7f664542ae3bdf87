/*
 * Plays through libcanberra, looked up at run time, and falls back to the bell when the library, a
 * function, the context or the playing itself fails. m_play is set only together with a usable
 * m_context, so Play tests that pointer alone.
 */
#include "platform/StationSound.h"

#include <dlfcn.h>

#include <QApplication>

namespace {

using CreateFunction = int (*)(void**);
using DestroyFunction = int (*)(void*);

}  // namespace

CStationSound::CStationSound() {
    // Loaded when present: the program does not depend on it.
    m_library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) return;
    const auto create = reinterpret_cast<CreateFunction>(dlsym(m_library, "ca_context_create"));
    m_play = reinterpret_cast<PlayFunction>(dlsym(m_library, "ca_context_play"));
    // Half a set-up counts as none; the library stays loaded until the destructor.
    if (create == nullptr || m_play == nullptr || create(&m_context) != 0) {
        m_context = nullptr;
        m_play = nullptr;
    }
}

CStationSound::~CStationSound() {
    // The context goes before dlclose, which may unload the code that destroys it.
    if (m_context != nullptr) {
        if (const auto destroy = reinterpret_cast<DestroyFunction>(dlsym(m_library, "ca_context_destroy"))) {
            destroy(m_context);
        }
    }
    if (m_library != nullptr) dlclose(m_library);
}

void CStationSound::Play(bool good) {
    // ca_context_play(context, id, "event.id", name, NULL): 0 when it plays.
    if (m_play != nullptr &&
        m_play(m_context, 0, "event.id", good ? "complete" : "dialog-error", static_cast<const char*>(nullptr)) == 0) {
        return;
    }
    QApplication::beep();
}
