// How the answer to the first command of an exchange is judged, logged and
// recorded, for every kind of answer the box can give.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/LoaderWords.h"
#include "core/Texts.h"
#include "protocol/CardJudgement.h"
#include "serial/SerialPort.h"
#include "support/LoaderFixture.h"

namespace card_reply_test {

namespace {

// A marker that matches no row's real result: the rows below record only types 1 and 2. A case
// that expects 9 afterwards therefore proves that the call left the type alone.
constexpr int kUnchangedType = 9;
// No answer in the table yields this size, so it shows an untouched size even beside the master
// card whose real size is 0.
constexpr uint32_t kUnchangedSize = 12345;

// One answer given to HandleCardReply and the state it must leave. The last two flags tell three
// outcomes apart: an accepted answer sets neither, a refusal only unlocks the controls, and an
// unusable answer unlocks them and aborts.
struct ReplyCase {
    uint8_t code;
    uint8_t status;
    bool accepted;
    const char* line;
    int cardType;       // after the call
    uint32_t cardSize;  // after the call
    bool unlocks;       // the controls are enabled again
    bool aborts;        // 8F 01 goes to the box and the mode returns to idle
};

// A master card's status carries its size in steps of 8 Mb above 0x20. For 0x24 that is 4 steps,
// 32 Mb, or 32 * 131072 = 4194304 bytes; for 0x7F it is 95 steps, 760 Mb, or 99614720 bytes. 0x1F
// lies just below that range and is refused. Only A2 answers record a size, and a master card
// leaves the type as it was.
const ReplyCase kCases[] = {
    {0xA0, 0x00, true, "接连串口下载器成功！", kUnchangedType, kUnchangedSize, false, false},
    {0xA0, 0xFF, true, "接连串口下载器成功！", kUnchangedType, kUnchangedSize, false, false},
    {0xA1, 0x01, true, "此卡盒的类型是32Mb子卡！", 1, kUnchangedSize, false, false},
    {0xA1, 0x02, true, "此卡盒的类型是64Mb子卡！", 2, kUnchangedSize, false, false},
    {0xA1, 0x81, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA1, 0x80, false, "此卡盒不是子卡,不支持下载功能！", kUnchangedType, kUnchangedSize, true, false},
    {0xA1, 0xFF, false, "此卡盒不是子卡,不支持下载功能！", kUnchangedType, kUnchangedSize, true, false},
    // Sub-card types without a table entry cannot be identified.
    {0xA1, 0x00, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA1, 0x03, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA1, 0x7F, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA2, 0x01, true, "此卡盒的类型是32Mb子卡,文件大小为32Mb.", 1, 4194304, false, false},
    {0xA2, 0x02, true, "此卡盒的类型是64Mb子卡,文件大小为64Mb.", 2, 8388608, false, false},
    {0xA2, 0x1F, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA2, 0x00, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA2, 0x20, true, "此卡盒的类型是0Mb母卡！文件大小为0Mb！", kUnchangedType, 0, false, false},
    {0xA2, 0x24, true, "此卡盒的类型是32Mb母卡！文件大小为32Mb！", kUnchangedType, 4194304, false, false},
    {0xA2, 0x28, true, "此卡盒的类型是64Mb母卡！文件大小为64Mb！", kUnchangedType, 8388608, false, false},
    {0xA2, 0x7F, true, "此卡盒的类型是760Mb母卡！文件大小为760Mb！", kUnchangedType, 99614720, false, false},
    {0xA2, 0x81, false, "没有卡盒，或此卡盒不能识别！", kUnchangedType, kUnchangedSize, true, false},
    {0xA2, 0x80, false, "此卡盒不是子卡和母卡,不支持上传功能！", kUnchangedType, kUnchangedSize, true, false},
    {0xA2, 0xFE, false, "此卡盒不是子卡和母卡,不支持上传功能！", kUnchangedType, kUnchangedSize, true, false},
    {0xA8, 0x00, false, "传输数据出错！", kUnchangedType, kUnchangedSize, true, true},
    {0xA3, 0x01, false, "传输数据出错！", kUnchangedType, kUnchangedSize, true, true},
    {0x00, 0x00, false, "传输数据出错！", kUnchangedType, kUnchangedSize, true, true},
};

// The judging alone, for each kind of reply and for none: what goes to the
// log, what is recorded of the cartridge and whether the exchange goes on.
struct JudgementCase {
    const char* name;
    // Counts only for replies of two bytes, because the test judges the short one by its length
    // and never passes this on.
    IoResult result;  // the receive's
    std::vector<uint8_t> reply;
    CardGo go;
    const char* line;
    // Empty means that the answer records nothing, which is why both fields are optional: an empty
    // master card records a size of 0, while a refusal records no size.
    std::optional<int> cardType;
    std::optional<uint32_t> cardSize;
    // Rows that leave this out expect an empty name, as for the connect answer and for replies
    // that are not accepted.
    std::string cartridge{};  // the name the answer gives the cartridge
};

// Each row follows one path through the judging. Refuse stands for an understood answer that rules
// the cartridge out, Unusable for bytes that answer no first command, and NoReply for a receive
// that failed.
const JudgementCase kJudgements[] = {
    {"connect answer", IO_OK, {0xA0, 0x5A}, CardGo::Accept, "接连串口下载器成功！", {}, {}},
    {"sub-card to a download", IO_OK, {0xA1, 0x02}, CardGo::Accept, "此卡盒的类型是64Mb子卡！", 2, {}, "64Mb子卡"},
    {"sub-card to an upload", IO_OK, {0xA2, 0x01}, CardGo::Accept, "此卡盒的类型是32Mb子卡,文件大小为32Mb.", 1, 4194304, "32Mb子卡"},
    {"master card", IO_OK, {0xA2, 0x28}, CardGo::Accept, "此卡盒的类型是64Mb母卡！文件大小为64Mb！", {}, 8388608, "64Mb母卡"},
    {"empty master card", IO_OK, {0xA2, 0x20}, CardGo::Accept, "此卡盒的类型是0Mb母卡！文件大小为0Mb！", {}, 0, "0Mb母卡"},
    {"no cartridge", IO_OK, {0xA1, 0x81}, CardGo::Refuse, text::kNoCard, {}, {}},
    {"no sub-card", IO_OK, {0xA1, 0x80}, CardGo::Refuse, text::kNotSubCard, {}, {}},
    {"cannot upload", IO_OK, {0xA2, 0xFE}, CardGo::Refuse, text::kNotUploadable, {}, {}},
    {"sub-card type without an entry", IO_OK, {0xA2, 0x1F}, CardGo::Refuse, text::kNoCard, {}, {}},
    {"the answer to a block", IO_OK, {0xA8, 0x00}, CardGo::Unusable, text::kDataError, {}, {}},
    {"the answer to the erase", IO_OK, {0xA4, 0x00}, CardGo::Unusable, text::kDataError, {}, {}},
    {"a command byte, no reply code", IO_OK, {0x81, 0x00}, CardGo::Unusable, text::kDataError, {}, {}},
    {"short reply", IO_OK, {0xA1}, CardGo::Unusable, text::kDataError, {}, {}},
    // Whatever an earlier reply left in the buffer counts for nothing.
    {"timeout", IO_TIMEOUT, {0xA1, 0x01}, CardGo::NoReply, text::kIdentifyTimeout, {}, {}},
    {"read error", IO_FAILED, {0xA1, 0x01}, CardGo::NoReply, text::kIdentifyError, {}, {}},
};

TEST(CardJudgementTest, EveryKindOfReplyAndNone) {
    for (const JudgementCase& c : kJudgements) {
        SCOPED_TRACE(c.name);
        // JudgeIdentification takes the receive's result but no length, so it gets the two-byte
        // replies. The one-byte reply goes to JudgeCardReply, which is told how many bytes there
        // are.
        const CardJudgement judgement =
            c.reply.size() == 2 ? JudgeIdentification(c.result, c.reply.data())
                                : JudgeCardReply(c.reply.data(), static_cast<uint32_t>(c.reply.size()));
        EXPECT_EQ(judgement.go, c.go);
        EXPECT_EQ(LineText(judgement.line), c.line);
        EXPECT_EQ(judgement.cardType, c.cardType);
        EXPECT_EQ(judgement.cardSize, c.cardSize);
        EXPECT_EQ(CartridgeName(judgement), c.cartridge);
    }
}

// Adds nothing to LoaderTest and only gives these tests a suite name of their own.
class CardReplyTest : public LoaderTest {};

// All rows run on one box and one dialog, so each row first puts back the state that the row
// before it may have changed.
TEST_F(CardReplyTest, EveryKindOfAnswer) {
    StartBox();
    OpenPort();
    for (const ReplyCase& c : kCases) {
        SCOPED_TRACE(Hex({c.code, c.status}));
        // The card, the mode and the lock are set to values that the call would visibly change:
        // the markers for the card, a running download for the mode, and locked controls. Without
        // this a row could pass on what an earlier row left behind.
        CLoaderDlgTestAccess::SetCard(*dlg, kUnchangedType, kUnchangedSize);
        CLoaderDlgTestAccess::SetMode(*dlg, MODE_DOWNLOAD);
        dlg->LockControls();
        // Frames and log lines pile up over the rows, so each row is measured from its own
        // starting counts.
        const size_t framesBefore = Frames().size();
        const size_t linesBefore = view.Lines().size();

        const uint8_t reply[2] = {c.code, c.status};
        EXPECT_EQ(dlg->HandleCardReply(reply, 2), c.accepted);

        EXPECT_EQ(view.Lines().size(), linesBefore + 1);
        EXPECT_EQ(view.LastLine(), c.line);
        EXPECT_EQ(dlg->CardType(), c.cardType);
        EXPECT_EQ(dlg->CardSize(), c.cardSize);
        EXPECT_EQ(view.CommandControlsEnabled(true), c.unlocks);
        EXPECT_EQ(dlg->Mode(), c.aborts ? MODE_IDLE : MODE_DOWNLOAD);
        if (c.aborts) {
            // The abort travels over the line and is recorded by the box a little later. Waiting
            // for it here also keeps it out of the next row's starting count.
            ASSERT_TRUE(box->WaitForFrames(framesBefore + 1, std::chrono::seconds(5)));
            EXPECT_EQ(Hex(Frames().back().bytes), "8F 01");
        } else {
            EXPECT_EQ(Frames().size(), framesBefore);
        }
    }
}

TEST_F(CardReplyTest, ShortReplyIsUnusable) {
    StartBox();
    OpenPort();
    // With both bytes this would be an accepted connect answer. Only the length of 1 passed below
    // makes it unusable, so the second byte must not be looked at.
    const uint8_t reply[2] = {0xA0, 0x00};
    EXPECT_FALSE(dlg->HandleCardReply(reply, 1));
    EXPECT_EQ(view.LastLine(), text::kDataError);
    ASSERT_TRUE(box->WaitForFrames(1, std::chrono::seconds(5)));
    EXPECT_EQ(Hex(Frames().back().bytes), "8F 01");
}

// Identifying the cartridge outside a transfer: whatever the box answers, the
// exchange ends with one abort frame.
TEST_F(CardReplyTest, IdentificationAloneEndsWithOneAbort) {
    struct Case {
        const char* name;
        // An empty list leaves the box with its normal answers.
        std::vector<sim::Fault> faults;
        bool accepted;
        const char* line;
    };
    // The numbers in a fault are the occurrence, then the code and the status to send instead.
    // Occurrence 0 is the first time the stage is reached.
    const Case cases[] = {
        {"accepted", {}, true, "此卡盒的类型是32Mb子卡！"},
        {"no answer", {{sim::Stage::IdentifyDownload, sim::FaultKind::NoReply}}, false, text::kIdentifyTimeout},
        {"refused", {{sim::Stage::IdentifyDownload, sim::FaultKind::Reply, 0, 0xA1, 0x81}}, false, text::kNoCard},
        {"unusable", {{sim::Stage::IdentifyDownload, sim::FaultKind::Reply, 0, 0xA4, 0x00}}, false, text::kDataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.faults = c.faults;
        // A new rig for each case starts the frame list afresh, so the comparison below can name
        // the whole exchange from its first frame.
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        EXPECT_EQ(rig.loader->IdentifyCartridge(), c.accepted);
        EXPECT_EQ(rig.view.LastLine(), c.line);
        // The accepted case needs the abort too: no transfer follows that would end the exchange.
        EXPECT_EQ(AllFrameHeads(rig.box, 2), (std::vector<std::string>{"81 00", "8F 01"}));
    }
}

// An answer to the first command of a transfer that answers no first command
// (A8 00, the answer to a block, in answer to 81 00 or 82 00): the reply
// handler tells the box 8F 01 and goes back to idle, then the transfer's
// ending tells it 8F 01 once more, without an abort line of its own.
TEST_F(CardReplyTest, UnusableAnswerEndsATransferWithTwoAborts) {
    // Read-back has its own entry because it opens with the upload's command, 82 00, but is
    // started like a download, from an open image.
    enum class Transfer { Download, Upload, ReadBack };
    struct Case {
        const char* name;
        Transfer transfer;
        sim::Stage stage;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"download", Transfer::Download, sim::Stage::IdentifyDownload, {"81 00", "8F 01", "8F 01"}},
        {"upload", Transfer::Upload, sim::Stage::IdentifyUpload, {"82 00", "8F 01", "8F 01"}},
        {"read-back", Transfer::ReadBack, sim::Stage::IdentifyUpload, {"82 00", "8F 01", "8F 01"}},
    };
    const auto target = tmp.Path("card.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        // A8 00 is a valid reply at another point of the protocol, so this tests an answer in the
        // wrong place and not a garbled one.
        options.faults.push_back({c.stage, sim::FaultKind::Reply, 0, 0xA8, 0x00});
        Rig rig(options);
        ASSERT_TRUE(rig.Ready());
        if (c.transfer == Transfer::Upload) {
            // The chooser's answer has to be queued before the call that opens the chooser. An
            // upload asks where to save; the other two need an image opened first.
            rig.Answer(target);
            rig.loader->OnUpload();
        } else {
            // The contents do not matter, since the exchange ends before an erase or a block is
            // sent.
            WriteFile(tmp.Path("image.bin"), Pattern(2000));
            rig.Answer(tmp.Path("image.bin"));
            rig.loader->OnOpenFile();
            if (c.transfer == Transfer::Download) rig.loader->OnDownload();
            if (c.transfer == Transfer::ReadBack) rig.loader->OnVerify();
        }
        ASSERT_TRUE(rig.RunToIdle());
        EXPECT_EQ(rig.view.LastLine(), text::kDataError);
        // The outcome keeps the reply handler's line, which shows that the ending did not replace
        // it with one of its own.
        EXPECT_EQ(rig.loader->Outcome().line, text::kDataError);
        EXPECT_TRUE(rig.view.CommandControlsEnabled(true));
        EXPECT_FALSE(rig.loader->UploadFileOpen());
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
        // Compares the frames in order, so a missing abort or a command sent after the bad answer
        // fails the case.
        EXPECT_EQ(AllFrameHeads(rig.box, c.frames.size()), c.frames);
    }
}

}  // namespace

}  // namespace card_reply_test
