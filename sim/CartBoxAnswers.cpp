// What the box does with each frame from the loader, and how the configured
// faults change its answers.
#include <algorithm>
#include <array>

#include "sim/CartBoxImpl.h"

namespace sim {

namespace {

constexpr uint64_t BLOCK = 512;
constexpr uint8_t STATUS_AGAIN = 1;  // "send the same frame again"

}  // namespace

void CCartBox::Impl::Handle(std::span<const uint8_t> frame) {
    // An empty slot answers only the questions about the slot; a transfer
    // whose cartridge was taken out gets no answer.
    const uint8_t command = frame[0];
    if (!m_inserted && (command == 0x84 || command == 0x88 || command == 0x89 || command == 0x8A)) {
        return;
    }
    switch (command) {
        case 0x80:
            Deliver(Decide(Stage::Connect), 0xA0, 0x00);
            break;
        case 0x81:
            OnIdentify();
            // Ends a running upload: a later 8A then gets the header AA 00.
            m_uploading = false;
            Deliver(Decide(Stage::IdentifyDownload), 0xA1, DownloadStatus());
            break;
        case 0x82:
            m_uploading = true;
            m_uploadOffset = 0;
            m_uploadPacket = 0;
            Deliver(Decide(Stage::IdentifyUpload), 0xA2, UploadStatus());
            break;
        case 0x84:
            // Low byte first: 00 20 gives 0x2000 = 8192 blocks of 512 bytes, the 4 MiB of a Sub32.
            Erase(frame[2] | (static_cast<uint32_t>(frame[3]) << 8));
            break;
        case 0x88:
            if (frame[1] != 0) {
                TakeBlock(frame, Stage::Data);
            } else {
                // Saving comes before counting, so a caller who sees the count go up knows that
                // the save has already been tried. The closing frame gets no answer.
                Persist();  // the closing frame: the download is complete
                const std::lock_guard lock(m_mutex);
                ++m_insertions.back().downloads;
            }
            break;
        case 0x89:
            if (frame[1] != 0) TakeBlock(frame, Stage::DataLast);
            break;
        case 0x8A:
            SendUploadPacket();
            break;
        case 0x8F:
            Abort();
            break;
        default:
            break;  // unknown frames get no answer
    }
}

uint8_t CCartBox::Impl::DownloadStatus() const {
    if (!m_inserted) return 0x81;
    switch (m_card) {
        case Card::Sub32:
            return 0x01;
        case Card::Sub64:
            return 0x02;
        case Card::Master:
            return 0x82;  // not a sub-card: cannot be downloaded to
        case Card::None:
            return 0x81;
        case Card::Unsupported:
            break;
    }
    return 0x83;
}

uint8_t CCartBox::Impl::UploadStatus() const {
    if (!m_inserted) return 0x81;
    switch (m_card) {
        case Card::Sub32:
            return 0x01;
        case Card::Sub64:
            return 0x02;
        case Card::Master:
            return static_cast<uint8_t>(32 + m_masterMiB);
        case Card::None:
            return 0x81;
        case Card::Unsupported:
            break;
    }
    return 0x83;
}

// Call it once for each exchange, because asking the plan uses up one occurrence of the stage. A
// Repeat fault with count 2 asks again and leaves 1, asks once more and leaves 0, then lets the
// third sending through. Meanwhile the plan is not asked, so resent frames do not count as
// occurrences.
Answer CCartBox::Impl::Decide(Stage stage) {
    Repeat& repeat = m_repeats[static_cast<size_t>(stage)];
    if (repeat.active) {
        // The loader resent the frame that the box asked for again.
        if (repeat.left > 0) {
            --repeat.left;
            return Answer{true, nullptr};
        }
        repeat.active = false;
        return Answer{};
    }
    const Fault* fault = m_plan.Next(stage);
    if (fault != nullptr && fault->kind == FaultKind::Repeat) {
        if (fault->count == 0) return Answer{};
        repeat = Repeat{true, fault->count - 1};
        return Answer{true, nullptr};
    }
    return Answer{false, fault};
}

// Tells whether the loader is due the normal acknowledgement, so that TakeBlock stores just those
// blocks. A Reply fault that spells the proper answer counts, and so does a Partial of 2 or more,
// since the whole reply is 2 bytes long.
bool CCartBox::Impl::GetsProper(const Answer& answer, uint8_t code) {
    if (answer.repeat) return false;
    if (answer.fault == nullptr) return true;
    switch (answer.fault->kind) {
        case FaultKind::Reply:
            return answer.fault->code == code && answer.fault->status == 0;
        case FaultKind::Partial:
            return answer.fault->count >= 2;
        case FaultKind::NoReply:
        case FaultKind::HangUp:
        case FaultKind::Unplug:
            return false;
        case FaultKind::Late:
        case FaultKind::Repeat:
        case FaultKind::Count:
        case FaultKind::Corrupt:
            break;
    }
    return true;
}

void CCartBox::Impl::Deliver(const Answer& answer, uint8_t code, uint8_t status) {
    if (answer.repeat) {
        const std::array<uint8_t, 2> again{code, STATUS_AGAIN};
        Send(again);
        return;
    }
    const std::array<uint8_t, 2> reply{code, status};
    if (answer.fault != nullptr) {
        SendFaulty(*answer.fault, reply);
    } else {
        Send(reply);
    }
}

void CCartBox::Impl::SendFaulty(const Fault& fault, std::span<const uint8_t> bytes) {
    switch (fault.kind) {
        case FaultKind::Reply: {
            const std::array<uint8_t, 2> reply{fault.code, fault.status};
            Send(reply);
            break;
        }
        case FaultKind::NoReply:
            break;
        case FaultKind::Partial:
            Send(bytes.first(std::min<size_t>(fault.count, bytes.size())));
            break;
        case FaultKind::Late:
            if (WaitFor(std::chrono::milliseconds(fault.delayMs))) Send(bytes);
            break;
        case FaultKind::HangUp:
            HangUp();
            break;
        case FaultKind::Unplug:
            if (!DoUnplug()) HangUp();  // a line that cannot come back
            break;
        case FaultKind::Repeat:
        case FaultKind::Count:
        case FaultKind::Corrupt:
            Send(bytes);  // no meaning for this reply
            break;
    }
}

// The cartridge is erased at once, whichever fault strikes; a fault changes the answer alone. The
// lock is released before the wait, so callers can read the cartridge during it. With m_accepted
// back at 0, the next block goes to the start.
void CCartBox::Impl::Erase(uint32_t blocks) {
    const Answer answer = Decide(Stage::Erase);
    {
        const std::lock_guard lock(m_mutex);
        m_cartridge.Erase(blocks * BLOCK);
        ++m_insertions.back().erases;
    }
    m_dirty = true;
    m_accepted = 0;
    m_uploading = false;
    if (!WaitFor(std::chrono::milliseconds(m_options.eraseMs))) return;
    Deliver(answer, 0xA4, 0x00);
}

void CCartBox::Impl::TakeBlock(std::span<const uint8_t> frame, Stage stage) {
    const bool last = stage == Stage::DataLast;
    const uint8_t code = last ? 0xA9 : 0xA8;
    const Answer answer = Decide(stage);
    // Only a block that the box acknowledges counts; one it asks for again
    // comes back to the same place.
    if (GetsProper(answer, code)) {
        // With two blocks accepted, the third goes to 2 * 512 = 1024. The 89 block goes to 0,
        // where the first 88 block went too, and does not raise m_accepted.
        const uint64_t offset = last ? 0 : m_accepted * BLOCK;
        {
            const std::lock_guard lock(m_mutex);
            // A 516-byte frame is 2 command bytes, 512 data bytes and 2 trailing bytes; only the
            // data is stored.
            m_cartridge.Write(offset, frame.subspan(2, frame.size() - 4));
        }
        m_dirty = true;
        if (!last) ++m_accepted;
    }
    Deliver(answer, code, 0x00);
}

uint32_t CCartBox::Impl::NextUploadUnits() const {
    if (!m_uploading) return 0;
    const std::vector<uint8_t>& counts = m_options.uploadCounts;
    // A given list of counts wins over the capacity; the packet after its last entry has 0 units.
    if (!counts.empty()) return m_uploadPacket < counts.size() ? counts[m_uploadPacket] : 0;
    if (m_uploadOffset >= m_capacity) return 0;
    // Rounded up to whole units: 1000 bytes left make 63.
    const uint64_t units = (m_capacity - m_uploadOffset + 15) / 16;
    return static_cast<uint32_t>(std::min<uint64_t>(units, m_options.uploadUnits));
}

// Header faults other than Late and Count return before the offset moves, so the next 8A is
// answered for the same packet.
void CCartBox::Impl::SendUploadPacket() {
    uint32_t units = NextUploadUnits();
    const Fault* fault = m_plan.Next(Stage::UploadHeader);
    // The header has one byte for the count, so a fault that asks for 300 announces and sends 255.
    if (fault != nullptr && fault->kind == FaultKind::Count) units = std::min(fault->count, 255U);
    const std::array<uint8_t, 2> header{0xAA, static_cast<uint8_t>(units)};
    if (fault != nullptr && fault->kind != FaultKind::Count) {
        if (fault->kind != FaultKind::Late) {
            SendFaulty(*fault, header);  // a wrong, short or missing header, no body
            return;
        }
        if (!WaitFor(std::chrono::milliseconds(fault->delayMs))) return;
    }
    if (!Send(header)) return;
    if (units == 0) {
        m_uploading = false;
        return;
    }

    const size_t size = static_cast<size_t>(units) * 16;
    m_packet.resize(size + 2);
    // Reading needs no lock: while the box runs, its own thread is the only one that writes the
    // cartridge.
    m_cartridge.Read(m_uploadOffset, std::span(m_packet).first(size));
    m_packet[size] = 0;
    m_packet[size + 1] = 0;
    // Alters the copy in m_packet and not the cartridge. It is given the offset at which this
    // packet starts, so it must run before m_uploadOffset moves on.
    m_plan.Corrupt(m_uploadOffset, std::span(m_packet).first(size));
    // Moves on whether or not the body arrives: after a fault in the body, the next 8A gets the
    // packet that follows.
    m_uploadOffset += size;
    ++m_uploadPacket;

    const Fault* bodyFault = m_plan.Next(Stage::UploadBody);
    if (bodyFault != nullptr) {
        SendFaulty(*bodyFault, m_packet);
    } else {
        Send(m_packet);
    }
}

// The frame gets no answer. A series of repeats under way is dropped, so that it cannot reach into
// the next transfer.
void CCartBox::Impl::Abort() {
    if (m_dirty) Persist();  // what was written so far stays written
    m_uploading = false;
    m_accepted = 0;
    m_repeats = {};
}

void CCartBox::Impl::Persist() {
    // Cleared even for a cartridge held in memory, so an 8F or a Stop after a finished download
    // finds nothing left to save.
    m_dirty = false;
    if (m_options.cartridgePath.empty()) return;
    std::string error;
    m_cartridge.Save(m_options.cartridgePath, error);
}

}  // namespace sim
