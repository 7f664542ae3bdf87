// The system's sounds for a cartridge to take out: the desktop's sound theme
// ("complete" for a good one, "dialog-error" for a failed one) where the
// session has libcanberra, the bell otherwise.
#pragma once

class CStationSound {
public:
    CStationSound();
    ~CStationSound();
    CStationSound(const CStationSound&) = delete;
    CStationSound& operator=(const CStationSound&) = delete;

    void Play(bool good);

private:
    void* m_library = nullptr;
    void* m_context = nullptr;
    using PlayFunction = int (*)(void*, unsigned, ...);
    PlayFunction m_play = nullptr;
};
