// The fuzzer plays the downloader box: a controller runs the connect probe, a
// download or an upload over an in-process line on virtual time, and each
// time the loader waits for the box, the next step of the input (BoxScript.h)
// answers it: bytes, silence of any length (at no real cost), or a hang-up.
// Whatever the bytes, every run checks that
//   - the exchange ends exactly once, with the mode idle, the controls
//     enabled and no worker left;
//   - the frames the box received are the ones the bytes call for (ReplyModel.h),
//     and 8F 01 ends them whenever the transfer did not complete: twice after
//     an identification answer that answers no first command, else once;
//   - success is logged only when the bytes end with A9 00 (download) or the
//     final AA 00 (upload) where the protocol expects them;
//   - a completed upload file holds exactly the data of the packets, in
//     packets of the announced size; a failed one leaves no file behind.
// AddressSanitizer (with padding between the controller's fields) catches any
// access past m_rxBuf or m_txBuf.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "BoxScript.h"
#include "ReplyModel.h"
#include "app/LoaderDlg.h"
#include "core/Texts.h"
#include "serial/InProcessLine.h"
#include "sim/FrameSplitter.h"
#include "support/FakeView.h"

namespace {

// Longer than any reply timeout: ends whatever the loader waits for.
constexpr uint32_t kSilenceForGood = 200000;

// Counts the times the command controls come back after a lock.
class CountingView : public FakeView {
public:
    void EnableControl(int id, bool enable) override {
        if (id == IDC_DOWNLOAD) {
            const auto it = enabled.find(id);
            if (enable && it != enabled.end() && !it->second) ++unlocks;
        }
        FakeView::EnableControl(id, enable);
    }
    int unlocks = 0;
};

// What the box saw and did.
struct BoxRecord {
    std::vector<std::vector<uint8_t>> frames;  // from the loader, whole frames
    std::vector<uint8_t> sent;                 // every byte the box sent
    bool hungUp = false;
    sim::CFrameSplitter splitter;

    void Take(CInProcessLine& line) {
        uint8_t chunk[4096];
        for (;;) {
            const auto read = line.Read(chunk, sizeof chunk);
            if (read.taken != CInProcessLine::Taken::Bytes) return;
            for (size_t i = 0; i < read.count; ++i) {
                if (splitter.Add(chunk[i])) frames.push_back(splitter.Frame());
            }
        }
    }
};

// The box's thread: answers each wait of the loader with the script's next step.
void PlayBox(CInProcessLine& line, CBoxScript& script, BoxRecord& record) {
    for (;;) {
        if (!line.Wait(std::nullopt, false)) return;  // the exchange is over
        // Everything the loader wrote before it began to wait is queued by now.
        const bool waiting = line.LoaderWaiting();
        record.Take(line);
        if (!waiting) continue;
        const BoxStep step = script.Next();
        switch (step.kind) {
            case BoxStep::Kind::Send:
                // Recorded first: the loader's thread, and after it the UI
                // thread, see the record as it was before the bytes went out.
                record.sent.insert(record.sent.end(), step.bytes.begin(), step.bytes.end());
                // A waiting loader has read everything: the queue has room.
                if (line.Write(step.bytes.data(), step.bytes.size()) != step.bytes.size()) std::abort();
                break;
            case BoxStep::Kind::Silence:
                line.AdvanceTime(step.ms);
                break;
            case BoxStep::Kind::HangUp:
                record.hungUp = true;
                line.HangUp();
                break;
            case BoxStep::Kind::End:
                line.AdvanceTime(kSilenceForGood);
                break;
        }
    }
}

void Show(const CLoaderDlg& dlg, const BoxRecord& record) {
    std::fprintf(stderr, "--- log:\n%s--- frames the box received:\n", dlg.LogText().c_str());
    for (const auto& frame : record.frames) {
        std::fprintf(stderr, "  %02X %02X (%zu bytes)\n", frame[0], frame.size() > 1 ? frame[1] : 0,
                     frame.size());
    }
    std::fprintf(stderr, "--- bytes the box sent: %zu%s\n", record.sent.size(),
                 record.hungUp ? ", then hung up" : "");
}

[[noreturn]] void Fail(const char* what, const CLoaderDlg& dlg, const BoxRecord& record) {
    std::fprintf(stderr, "\n*** %s\n", what);
    Show(dlg, record);
    std::abort();
}

#define CHECK(cond)                                          \
    do {                                                     \
        if (!(cond)) Fail("check failed: " #cond, dlg, rec); \
    } while (0)

struct Files {
    std::filesystem::path dir;
    std::vector<std::vector<uint8_t>> images;  // one per kImageSizes entry

    Files() {
        char name[] = "/tmp/cartloader-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        dir = name;
        for (size_t i = 0; i < kImageSizes.size(); ++i) {
            std::vector<uint8_t> bytes(kImageSizes[i]);
            for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(b * 7 + b / 512 + 1);
            std::ofstream(ImagePath(i), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            images.push_back(std::move(bytes));
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Get().dir, ignored);
        });
    }
    std::string ImagePath(size_t i) const { return (dir / ("image" + std::to_string(i) + ".bin")).string(); }
    std::filesystem::path Target(int round) const { return dir / ("upload" + std::to_string(round) + ".bin"); }
    static Files& Get() {
        static Files files;
        return files;
    }
};

size_t ImageIndex(uint64_t size) {
    return static_cast<size_t>(std::find(kImageSizes.begin(), kImageSizes.end(), size) - kImageSizes.begin());
}

std::vector<std::string> LinesFrom(const std::string& log, size_t start) {
    std::vector<std::string> lines;
    for (size_t at = start; at < log.size();) {
        const size_t end = log.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

size_t CountOf(const std::vector<std::string>& lines, const char* line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string(line)));
}

bool IsFrame(const std::vector<uint8_t>& frame, uint8_t code, uint8_t arg) {
    return frame.size() >= 2 && frame[0] == code && frame[1] == arg;
}

// The received frames, up to the first 8F 01, are the model's first frames;
// a data frame carries its block of the image.
bool FollowsModel(std::span<const std::vector<uint8_t>> frames, size_t count, const ModelRun& model,
                  const std::vector<uint8_t>* image) {
    if (count > model.frames.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        const ModelFrame& want = model.frames[i];
        const auto& got = frames[i];
        if (!IsFrame(got, want.code, want.arg)) return false;
        if (want.block < 0) continue;
        if (image == nullptr || got.size() != 516) return false;
        const size_t offset = static_cast<size_t>(want.block) * 512;
        const size_t length = std::min<size_t>(512, image->size() - offset);
        if (!std::equal(image->begin() + static_cast<std::ptrdiff_t>(offset),
                        image->begin() + static_cast<std::ptrdiff_t>(offset + length), got.begin() + 2)) {
            return false;
        }
    }
    return true;
}

bool PartialFilesLeft(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("upload")) return true;
    }
    return false;
}

// One exchange of the run: where its part of the log, of the box's bytes and
// of the frames begins.
struct Round {
    size_t logStart = 0;
    size_t sentStart = 0;
    int unlocksBefore = 0;
};

void CheckProbe(const CLoaderDlg& dlg, const BoxRecord& rec, const std::vector<std::string>& lines) {
    const auto& frames = rec.frames;
    CHECK(!frames.empty() && IsFrame(frames[0], 0x80, 0x00));
    CHECK(lines.size() == 1);
    // Only an answer that is no first reply at all is closed with 8F 01.
    const bool closed = frames.size() == 2 && IsFrame(frames[1], 0x8F, 0x01);
    CHECK((lines[0] == text::kDataError) == closed);
    CHECK(frames.size() == (closed ? 2U : 1U));
    if (lines[0] == text::kConnected) CHECK(rec.sent.size() >= 2 && rec.sent[0] == 0xA0);
}

// One transfer of the run: its lines from `round.logStart` (up to the end of
// the log for the last one), its frames and the bytes the box sent meanwhile.
void CheckTransfer(bool upload, bool last, const CLoaderDlg& dlg, const CountingView& view, const BoxRecord& rec,
                   const Round& round, int nextUnlocks, std::span<const std::vector<uint8_t>> frames,
                   std::span<const uint8_t> sent, uint64_t imageSize, const std::vector<uint8_t>& image,
                   const std::filesystem::path& target) {
    std::vector<std::string> lines = LinesFrom(dlg.LogText(), round.logStart);
    if (!last) {
        // Up to the next transfer's separator line.
        const auto next = std::find(lines.begin() + 1, lines.end(), std::string(text::kTransferSeparator));
        lines.erase(next, lines.end());
    }
    CHECK(!frames.empty() || rec.hungUp);
    const auto firstAbort = std::find_if(frames.begin(), frames.end(),
                                         [](const auto& frame) { return IsFrame(frame, 0x8F, 0x01); });
    const auto beforeAbort = static_cast<size_t>(firstAbort - frames.begin());
    // Nothing but the abort follows the abort.
    CHECK(std::all_of(firstAbort, frames.end(), [](const auto& frame) { return IsFrame(frame, 0x8F, 0x01); }));

    // The transfer's Reset dropped whatever an earlier exchange left queued.
    CReplyModel modelOf(sent);
    const ModelRun model = upload ? modelOf.Upload() : modelOf.Download(imageSize);
    const char* doneLine = upload ? text::kUploadDone : text::kDownloadDone;
    const char* abortLine = upload ? text::kUploadAborted : text::kDownloadAborted;
    const bool completed = CountOf(lines, doneLine) > 0;

    // Ended once, and everything back to idle.
    CHECK(nextUnlocks - round.unlocksBefore == 1);
    if (last) {
        CHECK(dlg.Mode() == MODE_IDLE && !dlg.WorkerExists());
        CHECK(view.CommandControlsEnabled(true));
        CHECK(!view.progress.empty() && view.progress.back() == 0);
        CHECK(completed == (dlg.Outcome().end == TransferEnd::Completed));
    }
    CHECK(CountOf(lines, doneLine) + CountOf(lines, abortLine) <= 1);
    CHECK(!dlg.UploadFileOpen());

    CHECK(FollowsModel(frames, beforeAbort, model, upload ? nullptr : &image));
    if (!completed && beforeAbort < model.frames.size()) {
        // The loader stopped where the bytes say the exchange goes on: only
        // time (a reply that did not come whole in time) or a hang-up may
        // stop it there, and its failure line says which.
        CHECK(lines.size() >= 2);
        const std::string& failure = lines[lines.size() - 2];
        CHECK(failure.ends_with("超时！") || (rec.hungUp && failure.ends_with("出错！")));
    }
    if (completed) {
        // Only bytes that finish the exchange as the protocol says finish it.
        CHECK(model.completes);
        CHECK(beforeAbort == frames.size() && frames.size() == model.frames.size());
        CHECK(lines.size() >= 2 && lines[lines.size() - 2] == doneLine);
        if (upload) {
            std::ifstream in(target, std::ios::binary);
            const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            CHECK(file == model.uploaded);
        }
    } else {
        if (!rec.hungUp) {
            CHECK(!frames.empty() && IsFrame(frames.back(), 0x8F, 0x01));
            // The reply handler logs the unusable answer it took in time; the
            // model, which knows no time, must agree that it was one.
            const bool unusable = CountOf(lines, text::kDataError) > 0;
            CHECK(!unusable || model.aborts == 2);
            CHECK(frames.size() - beforeAbort == (unusable ? 2U : 1U));
        }
        // The abort line ends the log, unless the identification reply was
        // no reply to a first command at all, which ends the exchange itself.
        CHECK(!lines.empty());
        CHECK(lines.back() == abortLine || (lines.back() == text::kDataError && CountOf(lines, abortLine) == 0));
    }
    if (upload) {
        CHECK(completed == std::filesystem::exists(target));
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
}

void RunOne(std::span<const uint8_t> input) {
    Files& files = Files::Get();
    CBoxScript script(input);
    CountingView view;
    CInProcessLine line;
    line.UseVirtualTime();
    BoxRecord rec;
    auto owner = std::make_unique<CLoaderDlg>(view, line.Name(), "sim:0");
    CLoaderDlg& dlg = *owner;
    if (dlg.OpenSelectedPort(0) != 1) Fail("the line does not open", dlg, rec);

    const Exchange exchange = script.Which();
    const uint64_t imageSize = script.ImageSize();
    const size_t imageIndex = ImageIndex(imageSize);
    if (exchange == Exchange::Download) {
        view.chooserAnswers.push_back(files.ImagePath(imageIndex));
        dlg.OnOpenFile();
        if (!dlg.ImageOpen()) Fail("the image does not open", dlg, rec);
    }

    std::thread box([&] { PlayBox(line, script, rec); });
    // The probe runs once; a transfer may run again on the same controller.
    int count = exchange != Exchange::Probe && script.Twice() ? 2 : 1;
    Round rounds[2];
    bool idle = true;
    for (int r = 0; r < count && idle; ++r) {
        // The box sends only while the loader waits, and the loader waits
        // only during an exchange: what it sent so far is settled.
        rounds[r] = {dlg.LogText().size(), rec.sent.size(), view.unlocks};
        switch (exchange) {
            case Exchange::Probe:
                dlg.RunConnectProbe();
                break;
            case Exchange::Download:
                dlg.OnDownload();
                break;
            case Exchange::Upload:
                view.chooserAnswers.push_back(files.Target(r).string());
                dlg.OnUpload();
                break;
        }
        if (dlg.PortLost()) {
            // The first transfer's hang-up let go of the port, and it does not
            // open again: the open's box, and no transfer begins.
            if (r == 0 || !rec.hungUp || view.boxes.empty() || dlg.LogText().size() != rounds[r].logStart) {
                Fail("the lost port was not opened again as its button would", dlg, rec);
            }
            count = r;
            break;
        }
        idle = view.loop.RunUntil([&] { return dlg.Mode() == MODE_IDLE && !dlg.WorkerExists(); },
                                  std::chrono::minutes(2));
    }
    line.Wake();
    box.join();
    if (!idle) Fail("the exchange did not end", dlg, rec);
    view.loop.RunPending();
    rec.Take(line);

    // CARTLOADER_FUZZ_SHOW=1: the log and the frames of each run, to read what an input does.
    if (std::getenv("CARTLOADER_FUZZ_SHOW") != nullptr) Show(dlg, rec);
    if (exchange == Exchange::Probe) {
        CheckProbe(dlg, rec, LinesFrom(dlg.LogText(), rounds[0].logStart));
        return;
    }
    // Each transfer begins with its one 81 00 or 82 00.
    const bool upload = exchange == Exchange::Upload;
    const auto& frames = rec.frames;
    std::vector<size_t> starts;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (IsFrame(frames[i], upload ? 0x82 : 0x81, 0x00)) starts.push_back(i);
    }
    // After a hang-up nothing the loader sends reaches the box.
    CHECK(starts.size() == static_cast<size_t>(count) || (rec.hungUp && starts.size() < static_cast<size_t>(count)));
    starts.push_back(frames.size());
    for (int r = 0; r < count; ++r) {
        const size_t first = r < static_cast<int>(starts.size()) - 1 ? starts[r] : frames.size();
        const size_t end = r + 1 < static_cast<int>(starts.size()) ? starts[r + 1] : frames.size();
        const size_t sentEnd = r + 1 < count ? rounds[r + 1].sentStart : rec.sent.size();
        const int nextUnlocks = r + 1 < count ? rounds[r + 1].unlocksBefore : view.unlocks;
        CheckTransfer(upload, r + 1 == count, dlg, view, rec, rounds[r], nextUnlocks,
                      std::span(frames).subspan(first, end - first),
                      std::span(rec.sent).subspan(rounds[r].sentStart, sentEnd - rounds[r].sentStart), imageSize,
                      files.images[imageIndex], files.Target(r));
    }
    CHECK(!PartialFilesLeft(files.dir));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunOne({data, size});
    return 0;
}
