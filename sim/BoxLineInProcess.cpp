// The box on a line inside this process; the loader opens it by its name.
#include "serial/InProcessLine.h"
#include "sim/BoxLine.h"

namespace sim {

namespace {

// Passes each call straight to the in-process line it owns and turns that line's answers into the
// terms of CBoxLine. Unlike a pseudo-terminal it can be unplugged and replugged whatever the
// caller asked for, and it has a clock to stop.
class CInProcessBoxLine final : public CBoxLine {
public:
    [[nodiscard]] const std::string& Name() const override { return m_line.Name(); }
    bool Wait(std::optional<std::chrono::steady_clock::time_point> deadline,
              bool wantRoom) override {
        return m_line.Wait(deadline, wantRoom);
    }
    ReadResult Read(std::span<uint8_t> buffer) override {
        const CInProcessLine::ReadResult got = m_line.Read(buffer.data(), buffer.size());
        // There is no default case; Nothing falls out to the empty result below, whose defaults
        // are Taken::Nothing and a count of 0. Taken::Failed is never reported from here.
        switch (got.taken) {
            case CInProcessLine::Taken::Bytes:
                return {Taken::Bytes, got.count};
            case CInProcessLine::Taken::LoaderLeft:
                return {Taken::LoaderLeft, 0};
            case CInProcessLine::Taken::Nothing:
                break;
        }
        return {};
    }
    // A full line shows as fewer bytes in `*written`, down to 0, and not as false, so the caller
    // must look at the count and keep the rest.
    bool Write(std::span<const uint8_t> bytes, size_t* written) override {
        *written = m_line.Write(bytes.data(), bytes.size());
        return true;
    }
    void HangUp() override { m_line.HangUp(); }
    bool Unplug() override {
        m_line.Unplug();
        return true;
    }
    bool Replug(std::string& /*error*/) override {
        m_line.Replug();
        return true;
    }
    void Wake() override { m_line.Wake(); }
    void Nudge() override { m_line.Nudge(); }
    bool StopTime() override {
        m_line.StopTime();
        return true;
    }

private:
    CInProcessLine m_line;
};

}  // namespace

std::unique_ptr<CBoxLine> OpenInProcessBoxLine() {
    return std::make_unique<CInProcessBoxLine>();
}

}  // namespace sim
