// download and upload: the window's transfers, one box per port.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/Commands.h"
#include "cli/PortRun.h"
#include "text/Utf8Path.h"
#include "words/CommandTexts.h"

namespace {

// Why `image` cannot be downloaded, or nothing when it can be read.
std::string ImageProblem(const std::filesystem::path& image) {
    // Neither query throws: status reports through `error`, and both tests reuse its one result.
    // The order picks the message, since a folder exists too and must be named as a folder.
    std::error_code error;
    const auto status = std::filesystem::status(image, error);
    if (!std::filesystem::exists(status)) return std::string(Say(CommandText::NoSuchFile));
    if (std::filesystem::is_directory(status)) return std::string(Say(CommandText::IsAFolder));
    // A file that exists may still refuse to open, so this opens it once for reading; the
    // temporary stream closes again at once.
    if (!std::ifstream(image, std::ios::binary)) return std::string(Say(CommandText::CannotBeRead));
    return {};
}

}  // namespace

int DownloadCommand(const Options& options) {
    std::error_code error;
    const std::filesystem::path image =
        std::filesystem::absolute(PathFromUtf8(options.file), error);
    // Made before the image is checked, because its console prints the error.
    CPortRun run(options);
    // When absolute() itself failed, its message wins over what ImageProblem says about the path.
    if (const std::string problem = ImageProblem(image); error || !problem.empty()) {
        run.Console().Error(Say(CommandText::CannotReadImageBecause, options.file, error ? error.message() : problem));
        return kUsageError;
    }
    if (!run.Prepare()) return 1;
    run.OpenPorts();
    for (auto& session : run.Sessions()) {
        // A session already done after OpenPorts gets no transfer; the others still start.
        if (!session->Done()) {
            session->StartDownload(Utf8FromPath(image), options.verify);
        }
    }
    // Runs after the loop, so that all transfers are started before any is waited for.
    run.Run();
    return run.Finish();
}

int UploadCommand(const Options& options) {
    std::error_code error;
    // Unlike download, the target is not tested here: it need not exist yet.
    const std::filesystem::path target =
        std::filesystem::absolute(PathFromUtf8(options.file), error);
    CPortRun run(options);
    if (error) {
        run.Console().Error(Say(CommandText::CannotWrite, options.file, error.message()));
        return kUsageError;
    }
    if (!run.Prepare()) return 1;
    run.OpenPorts();
    for (auto& session : run.Sessions()) {
        if (!session->Done()) {
            session->StartUpload(Utf8FromPath(target));
        }
    }
    run.Run();
    return run.Finish();
}
