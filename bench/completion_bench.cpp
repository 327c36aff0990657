// Typing into the folder box while its completion lists a large folder: the
// worst wait for one keystroke (its events handled, plus whatever the listing
// hands the window meanwhile) should stay far below what a typist notices,
// and near the same box without completion.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "app/FolderInput.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 20000, kFiles = 20000;

// A folder with many subfolders and files, made once.
const fs::path& largeFolder() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / "completion-bench 大目录";
        if (!fs::exists(p / "done")) {
            fs::create_directories(p);
            for (int i = 0; i < kFolders; ++i) fs::create_directory(p / ("folder" + std::to_string(i)));
            for (int i = 0; i < kFiles; ++i) std::ofstream(p / ("file" + std::to_string(i) + ".dat"));
            std::ofstream(p / "done");
        }
        return p;
    }();
    return path;
}

constexpr int kPauseMs = 20;

// Types `text` a key at a time, 20 ms apart as a quick typist, then waits two
// seconds more, and gives the longest time the window was busy at once: with
// one key and whatever came in before it, or with what came in afterwards.
double worstKeyMs(QLineEdit* box, const QString& text) {
    double worst = 0;
    auto step = [&](const QString& key) {
        QElapsedTimer busy;
        busy.start();
        if (!key.isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
            QApplication::sendEvent(box, &release);
        }
        QApplication::processEvents();
        worst = std::max(worst, busy.nsecsElapsed() / 1e6);
        QThread::msleep(kPauseMs);
    };
    for (const QChar c : text) step(QString(c));
    for (int i = 0; i < 2000 / kPauseMs; ++i) step({});
    return worst;
}

void TypeIntoFolderBox(benchmark::State& state) {
    const bool completion = state.range(0) != 0;
    const QString path = QDir::fromNativeSeparators(QString::fromStdU16String(largeFolder().u16string())) +
                         QStringLiteral("/folder12345");
    double worst = 0;
    for (auto _ : state) {
        // A fresh window each time, so the large folder is listed anew.
        QWidget window;
        auto* box = new QLineEdit(&window);
        if (completion) folderinput::attach(&window, box);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        worst = std::max(worst, worstKeyMs(box, path));
        auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("lstPath"));
        if (completion && (!list || !list->isVisible() || list->model()->rowCount() != 1))
            state.SkipWithError("the folder typed was not offered");
    }
    state.counters["worst_key_ms"] = worst;
}
BENCHMARK(TypeIntoFolderBox)->ArgName("completion")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
