// vm_window: the window's controller in the guest, with a view that has no
// display, as an operator at the window would drive it:
//   vm_window DEV FIRST SECOND GO
// starts as the window starts (COM1, which the guest does not have), points
// the first port button at DEV from its menu, downloads FIRST; once that
// download has ended it prints "first download ended" and waits for a line
// on the FIFO GO (the host pulls the adapter and puts it back meanwhile),
// then downloads SECOND with the same controller. Every line of the pane is
// printed as it comes, every message box as "box <text>". Exit 0 when the
// second download completed.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/LoaderDlg.h"
#include "support/FakeView.h"

namespace {

class Printer {
public:
    explicit Printer(const FakeView& view) : m_view(view) {}
    // What the view was asked since the last call.
    void Flush() {
        for (; m_next < m_view.calls.size(); ++m_next) {
            const std::string& call = m_view.calls[m_next];
            if (call.starts_with("log ")) {
                std::printf("%s\n", call.c_str() + 4);
            } else if (call.starts_with("box ")) {
                std::printf("%s\n", call.c_str());
            }
        }
        std::fflush(stdout);
    }

private:
    const FakeView& m_view;
    size_t m_next = 0;
};

bool Download(CLoaderDlg& dlg, FakeView& view, Printer& printer, const char* image) {
    view.chooserAnswers.push_back(image);
    dlg.OnOpenFile();
    dlg.OnDownload();
    const bool idle = view.loop.RunUntil([&] { return dlg.Mode() == MODE_IDLE && !dlg.WorkerExists(); },
                                         std::chrono::minutes(5));
    view.loop.RunPending();
    printer.Flush();
    return idle;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vm_window DEV FIRST SECOND GO\n");
        return 2;
    }
    FakeView view;
    Printer printer(view);
    CLoaderDlg dlg(view);
    dlg.OnInitDialog();
    view.loop.RunPending();
    printer.Flush();

    dlg.ChoosePort(IDC_COM1, argv[1]);
    view.loop.RunPending();
    printer.Flush();

    if (!Download(dlg, view, printer, argv[2])) return 1;
    std::printf("first download ended\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::ifstream(argv[4]), go);

    if (!Download(dlg, view, printer, argv[3])) return 1;
    return dlg.Outcome().end == TransferEnd::Completed ? 0 : 1;
}
