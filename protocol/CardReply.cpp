// The answer to the first command of every exchange: the connect answer and
// the cartridge identification of a download or an upload.
#include <cstdio>
#include <string>

#include "app/LoaderDlg.h"
#include "app/Texts.h"

namespace {

// Sub-cards, indexed by type - 1.
constexpr const char* kSubCardNames[] = {"32Mb子卡", "64Mb子卡"};
constexpr const char* kSubCardSizeTexts[] = {"32Mb", "64Mb"};
constexpr uint32_t kSubCardMiB[] = {4, 8};
constexpr uint32_t kSubCardTypes = 2;
constexpr uint32_t kMiB = 1U << 20;

bool IsKnownSubCard(uint8_t type) {
    return type >= 1 && type <= kSubCardTypes;
}

}  // namespace

uint64_t CLoaderDlg::SubCardBytes(int type) {
    if (type < 1 || type > static_cast<int>(kSubCardTypes)) return 0;
    return uint64_t{kSubCardMiB[type - 1]} * kMiB;
}

bool CLoaderDlg::HandleCardReply(const uint8_t* reply, uint32_t count) {
    std::string line;
    bool accepted = false;
    bool unlock = false;
    const uint8_t code = count == REPLY_SIZE ? reply[0] : 0;
    const uint8_t status = count == REPLY_SIZE ? reply[1] : 0;

    if (code == RSP_CONNECTED) {
        line = text::kConnected;
        accepted = true;
    } else if (code == RSP_DOWNLOAD_CARD || code == RSP_UPLOAD_CARD) {
        const bool upload = code == RSP_UPLOAD_CARD;
        if (status >= STATUS_ERROR_BIT) {
            line = status == STATUS_NO_CARD ? text::kNoCard
                   : upload                 ? text::kNotUploadable
                                            : text::kNotSubCard;
            unlock = true;
        } else if (upload && status >= MASTER_CARD_MIN) {
            const uint32_t mebibytes = status - MASTER_CARD_MIN;
            char size[16];
            std::snprintf(size, sizeof size, "%uMb", mebibytes * 8);
            line.append(text::kCardTypeIs).append(size).append(text::kMasterCardSize);
            line.append(size).append(text::kBang);
            m_cardSize.store(mebibytes * kMiB);
            m_cardSizeSet = true;
            accepted = true;
        } else if (!IsKnownSubCard(status)) {
            // A sub-card type that the box should not send: no table entry.
            line = text::kNoCard;
            unlock = true;
        } else {
            const uint32_t index = status - 1U;
            line.append(text::kCardTypeIs).append(kSubCardNames[index]);
            if (upload) {
                line.append(",").append(text::kFileSizeIs).append(kSubCardSizeTexts[index]);
                line.append(".");
                m_cardSize.store(kSubCardMiB[index] * kMiB);
                m_cardSizeSet = true;
            } else {
                line.append(text::kBang);
            }
            m_cardType.store(status);
            accepted = true;
        }
    } else {
        // Not an answer to a first command at all: end the exchange here.
        m_replyLine = text::kDataError;
        AddLogLine(text::kDataError);
        m_mode.store(MODE_IDLE);
        SendAbortFrame();
        m_abortSent = true;
        UnlockControls();
        AppendLog({});
        return false;
    }

    AddLogLine(line);
    m_replyLine = std::move(line);
    if (unlock) UnlockControls();
    AppendLog({});
    return accepted;
}
