// Filling the File View with a large directory: our parse, sort and fill
// against the plain insertion of the same names into a QListWidget.
#include "config/UserConfiguration.h"
#include "korvane/ConnectionPanel.h"
#include "korvane/FileView.h"

#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

using namespace korvane;

namespace {

constexpr int Entries = 10000;

// FillFileView asks its owner nothing; the bench needs none of these answers.
class TNoOwner : public IPanelOwner {
public:
    // The answer is a reference to Config, a member built from an empty argument list.
    TUserConfiguration& Settings() override { return Config; }
    TPC* Current() const override { return nullptr; }
    bool CurrentConnected() const override { return false; }
    void AppendPendingKey(char) override {}
    void PanelConnected(TPC&) override {}
    void HostTitleChanged(TPC&) override {}
    void ShowStateText(const QString&) override {}
    void ShowStatusMessage(const QString&) override {}
    bool FileViewVisible() const override { return true; }
    QWidget* DialogParent() override { return nullptr; }
    std::string KnownHostsFile() const override { return {}; }
    void ShowTerminalPopup(const QPoint&) override {}
    void ReportError(const QString&) override {}
    TUserConfiguration Config{std::vector<std::string>{}};
};

// Mimics the shell output of the command: its echo, ./ and ../, Entries names, the pwd line "/big"
// and a prompt. Since 7919 and 10000 share no factor, (i*7919)%Entries visits each number once in
// scrambled order: i=1 gives 7919, i=2 gives 5838. So the sort has real work to do.
std::string Listing() {
    std::string out = " ls -1ap|cat;pwd\n./\n../\n";
    for (int i = 0; i < Entries; ++i)
        out += "entry-" + std::to_string((i * 7919) % Entries) + (i % 4 ? "\n" : "/\n");
    return out + "/big\n$ ";
}

void BM_ParseSortFill(benchmark::State& state) {
    TNoOwner owner;
    TFileView view(owner, nullptr);
    view.resize(220, 600);
    view.show();
    const std::string output = Listing();
    for (auto _ : state) {
        std::vector<TParsedEntry> parsed = ParseListing(output);
        parsed.pop_back();
        view.FillFileView(parsed);
        // Handles the queued layout and paint events inside the timed loop, so their cost is
        // counted.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.TV_FileView->topLevelItemCount());
    }
    state.SetLabel("ours: parse, sort, fill");
}

void BM_ReferenceListWidget(benchmark::State& state) {
    QListWidget list;
    list.resize(220, 600);
    list.show();
    QStringList names;
    // Entries + 2 matches the number of name lines in Listing, which are the entries plus ./ and
    // ../.
    for (int i = 0; i < Entries + 2; ++i)
        names << QString("entry-%1").arg(i);
    for (auto _ : state) {
        // Each round starts from an empty list, as a refill does.
        list.clear();
        list.addItems(names);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.count());
    }
    state.SetLabel("reference: QListWidget::addItems of the names");
}

BENCHMARK(BM_ParseSortFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceListWidget)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Uses offscreen when the variable is unset or empty, and keeps a caller's choice otherwise.
    // This must come before 407, since the platform is picked when QApplication is made.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // By now QApplication has removed Qt's options from argv, so benchmark parses only its own
    // flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
