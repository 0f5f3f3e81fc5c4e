// Renders each page of the gallery (one .qml file per page) in Light and Dark, English and
// Chinese, to "<page>-<light|dark>-<en|zh>.png". Fails (exit code 1) on a load or render
// error, an empty or one-colour image, a QML warning, or a renderer that cannot draw
// shader effects.
//
//   norv_gallery <pages folder> <output folder> [<shard>/<shards>]
//
// With a shard, only every <shards>-th page from the <shard>-th (counted from 0, in name
// order) is rendered, so several processes can share the pages.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Theme/ThemeResources.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QDir>
#include <QFont>
#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Loads the chosen pages one after another into a single view, switches each through four theme
// and language pairs, and grabs and saves the window after every switch. Problems found on the way
// go into one list and the run carries on, so one broken page does not hide the faults of the
// next. The theme manager, the settings and the animation driver are declared before the view and
// therefore outlive its engine. Settle must run between a switch and its grab, or the image could
// show a fade half-way. The macros here link in the static QML plugins that the pages import.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)
#ifdef NORV_GALLERY_DEV_TOOLS
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_DevToolsPlugin)
#endif

using namespace Norv::Vorerev::App;

namespace {

// There is no default case, so a compiler with switch warnings on can point out a new kind that
// has no name here. A value outside the listed kinds gives an empty string.
QString KindName(ThemeValueKind kind) {
    switch (kind) {
    case ThemeValueKind::Number: return QStringLiteral("Number");
    case ThemeValueKind::CornerRadius: return QStringLiteral("CornerRadius");
    case ThemeValueKind::Thickness: return QStringLiteral("Thickness");
    case ThemeValueKind::Duration: return QStringLiteral("Duration");
    case ThemeValueKind::Easing: return QStringLiteral("Easing");
    case ThemeValueKind::SolidBrush: return QStringLiteral("SolidBrush");
    case ThemeValueKind::GradientBrush: return QStringLiteral("GradientBrush");
    }
    return {};
}

// Every theme key for the swatch page, in definition order.
QVariantList ThemeCatalogue() {
    QVariantList keys;
    for (const ThemeResource& resource : ThemeResources::Standard().Resources()) {
        keys.append(QVariantMap{{QStringLiteral("key"), resource.Key},
                                {QStringLiteral("kind"), KindName(resource.Light.Kind())},
                                {QStringLiteral("dictionary"), resource.Dictionary}});
    }
    return keys;
}

// The image must have at least one pixel, since the first one is read unconditionally; main tests
// for an empty image beforehand. One differing pixel ends the scan, so only a blank page is read
// in full.
bool IsOneColour(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// Animation time moved by hand, so a page's fades (a theme switch fades styled fills) have
// ended before it is grabbed, however busy the machine.
class GalleryAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_elapsed; }
    void start() override {
        // Reset before the base class starts, so that a new run of animations counts from zero.
        m_elapsed = 0;
        QAnimationDriver::start();
    }
    // Jumps 5000 ms in one step, and advance makes the running animations catch up: a 200 ms fade
    // that began at 0 is past its end. An animation longer than the jump, or one that loops, is
    // still running afterwards.
    void Finish() {
        m_elapsed += 5000;
        advance();
    }

private:
    qint64 m_elapsed = 0;
};

// Null until main installs the driver, which is why Settle tests it. It points at a local of main.
GalleryAnimationDriver* Animations = nullptr;

void Settle() {
    // Handling one event can post others, so several rounds let bindings update and fades begin
    // before time jumps. The pass after Finish handles what the ended animations set off.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
    }
    if (Animations) {
        Animations->Finish();
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // QGuiApplication takes its own options, such as -platform, out of argc and argv, so the count
    // is right only after it is constructed.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: norv_gallery <pages folder> <output folder> [<shard>/<shards>]\n");
        return 2;
    }
    qsizetype shard = 0;
    qsizetype shards = 1;
    if (argc == 4) {
        const QStringList parts = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('/'));
        bool shardRead = false;
        bool shardsRead = false;
        if (parts.size() == 2) {
            shard = parts[0].toLongLong(&shardRead);
            shards = parts[1].toLongLong(&shardsRead);
        }
        // Text without exactly one slash leaves both flags false and is refused here with the
        // non-numbers. For four shards 0/4 to 3/4 pass and 4/4 does not. A shard count of 0 must
        // not get through, because it is the step of the loop that picks pages.
        if (!shardRead || !shardsRead || shards < 1 || shard < 0 || shard >= shards) {
            std::fprintf(stderr, "norv_gallery: the shard must read <shard>/<shards>, 0 <= shard < shards\n");
            return 2;
        }
    }
    const QDir pages(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    // Latin text in Inter; Chinese falls back to Noto Sans CJK through fontconfig.
    QGuiApplication::setFont(QFont(QStringLiteral("Inter")));

    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    GalleryAnimationDriver animations;
    animations.install();
    Animations = &animations;

    QQuickView view;
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    QQmlEngine& engine = *view.engine();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Has to come before the first setSource, as pages and the GalleryDevTools singleton look up
    // the settings through the engine.
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    engine.rootContext()->setContextProperty(QStringLiteral("GalleryThemeKeys"), ThemeCatalogue());

    QStringList failures;
    // Connected before any page loads, so warnings raised while loading are caught as well as
    // those raised by a later switch.
    QObject::connect(&engine, &QQmlEngine::warnings, [&failures](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            failures.append(QStringLiteral("QML warning: ") + warning.toString());
        }
    });

    const QStringList allFiles = pages.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    QStringList files;
    // Sorting by name gives each process the same order, so shards neither overlap nor leave gaps:
    // of ten pages, shard 1/4 takes indexes 1, 5 and 9.
    for (qsizetype i = shard; i < allFiles.size(); i += shards) {
        files.append(allFiles[i]);
    }
    // Tests the whole folder, not this shard's part. With two pages, shard 3/4 has nothing to do
    // and still succeeds.
    if (allFiles.isEmpty()) {
        failures.append(QStringLiteral("no pages in ") + pages.path());
    }
    struct Variant {
        const char* Theme;
        CommandBase* ThemeCommand;
        const char* Language;
        CommandBase* LanguageCommand;
    };
    // Each entry sets both theme and language, because a new page loads under the dark Chinese
    // state that the previous page ended with.
    const Variant variants[] = {
        {"light", settings.UseLightThemeCommand(), "en", settings.UseEnglishCommand()},
        {"light", settings.UseLightThemeCommand(), "zh", settings.UseChineseCommand()},
        {"dark", settings.UseDarkThemeCommand(), "en", settings.UseEnglishCommand()},
        {"dark", settings.UseDarkThemeCommand(), "zh", settings.UseChineseCommand()},
    };
    for (const QString& file : files) {
        const QString page = QFileInfo(file).completeBaseName();
        view.setSource(QUrl::fromLocalFile(pages.absoluteFilePath(file)));
        if (view.status() != QQuickView::Ready) {
            for (const QQmlError& error : view.errors()) {
                failures.append(page + QStringLiteral(": ") + error.toString());
            }
            failures.append(page + QStringLiteral(": did not load"));
            continue;
        }
        view.show();
        // A page whose content arrives from a worker says when it is there.
        if (QObject* root = view.rootObject(); root && root->property("settled").isValid()) {
            QElapsedTimer waited;
            waited.start();
            // Events must keep running while waiting, or results queued by the worker would never
            // reach the page. After 60 seconds the page is noted as failed but still rendered.
            while (!root->property("settled").toBool() && waited.elapsed() < 60000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            if (!root->property("settled").toBool()) {
                failures.append(page + QStringLiteral(": did not settle"));
            }
        }
        for (const Variant& variant : variants) {
            // The same page switches in place, as the program does.
            variant.ThemeCommand->Execute();
            variant.LanguageCommand->Execute();
            Settle();
            // The three-argument form fills all places in one pass, so a "%2" inside a page name
            // is left as it is.
            const QString name = QStringLiteral("%1-%2-%3").arg(page, QLatin1String(variant.Theme), QLatin1String(variant.Language));
            const QImage image = view.grabWindow();
            if (view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
                failures.append(name + QStringLiteral(": the software renderer draws no shader effects; run under a GL display"));
            }
            // Skips only this variant, and does so before IsOneColour would read a pixel that is
            // not there.
            if (image.isNull() || image.width() == 0 || image.height() == 0) {
                failures.append(name + QStringLiteral(": empty image"));
                continue;
            }
            // A one-colour image is still saved, so it can be looked at.
            if (IsOneColour(image)) {
                failures.append(name + QStringLiteral(": the image is one colour"));
            }
            const QString path = output.absoluteFilePath(name + QStringLiteral(".png"));
            if (!image.save(path)) {
                failures.append(name + QStringLiteral(": cannot write ") + path);
                continue;
            }
            // Reached only after a successful save, so standard output lists just the files
            // written, while failures go to standard error.
            std::printf("%s\n", qPrintable(path));
        }
    }
    for (const QString& failure : failures) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(failure));
    }
    return failures.isEmpty() ? 0 : 1;
}
