// quorvane: the desktop application. `quorvane [FILE…]` opens the window and processes the
// files; while one Quorvane runs, another `quorvane FILE…` hands its files over and exits.

#include "app/PendingDrops.h"
#include "app/QuorvaneApp.h"
#include "app/SingleInstance.h"
#include "jobs/InputFiles.h"
#include "platform/FileNames.h"
#include "platform/InterruptHandler.h"
#include "platform/ProcessStart.h"
#include "platform/TesseractOCRService.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <csignal>
#include <cstdio>

using namespace quorvane;

namespace {

// The arguments as the system gave them: Qt's own reading loses the bytes of a file name that
// is not UTF-8.
QStringList decodedArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(FileNames::decode(QByteArray(argv[i])));
    }
    return arguments;
}

// Absolute paths, so that the running instance finds them whatever its own folder is. The file
// manager may pass file: addresses.
QStringList absolutePaths(const QStringList& arguments) {
    QStringList paths;
    for (const auto& argument : arguments) {
        const QUrl url(argument);
        paths.append(FileNames::absolute(url.isLocalFile() ? FileNames::localFile(url) : argument));
    }
    return paths;
}

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
}

void describeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Makes scanned PDFs and images searchable."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("PDFs, images or folders to process."),
                                 QStringLiteral("[FILE…]"));
}

// --help and --version print and exit before the window's application starts, as that needs a
// display. A command line this cannot read (one with Qt's own options, -platform…) and --help-all,
// which lists those, are left to the window's application as before.
void answerWithoutWindow(int argc, char** argv) {
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (parser.parse(decodedArguments(argc, argv)) &&
        (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")))) {
        QCoreApplication app(argc, argv);
        nameApplication();
        parser.process(app); // prints and exits
    }
}

} // namespace

int main(int argc, char** argv) {
    ProcessStart::beforeAnyThread();
    answerWithoutWindow(argc, argv);
    QApplication app(argc, argv);
    nameApplication();
    QApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));

    QCommandLineParser parser;
    describeCommandLine(parser);
    // QApplication has taken its own options (-platform, -style…) out of argv by now.
    parser.process(decodedArguments(argc, argv));
    const QStringList files = absolutePaths(parser.positionalArguments());
    // The window passes over what it cannot take without a word; a terminal gets to know why.
    for (const auto& file : files) {
        if (const auto problem = InputFiles::whyNotTaken(file)) {
            std::fprintf(stderr, "quorvane: %s: %s\n", qPrintable(FileNames::shown(file)), qPrintable(*problem));
        }
    }

    PendingDrops drops;
    SingleInstance instance(drops);
    bool listening = false;
    // Twice: another instance may start listening between our hand-over attempt and our own listen.
    for (int attempt = 0; attempt < 2 && !listening; ++attempt) {
        switch (SingleInstance::handOver(files)) {
        case SingleInstance::HandOver::delivered: return 0;
        case SingleInstance::HandOver::noAnswer:
            std::fputs("quorvane: a running Quorvane did not answer; close it and try again.\n", stderr);
            return 1;
        case SingleInstance::HandOver::noInstance: listening = instance.listen(); break;
        }
    }
    if (!listening) {
        const QString path = SingleInstance::socketPath();
        const QByteArray where =
            path.isEmpty()
                ? QByteArrayLiteral("a socket of its own (the runtime folder belongs to another user)")
                : path.toLocal8Bit();
        std::fprintf(stderr, "quorvane: cannot listen on %s; files opened later start another window.\n",
                     where.constData());
    }

    QuorvaneApp quorvane(drops, std::make_shared<TesseractOCRService>());
    // Logging out, `kill` or a closed terminal would otherwise end the program mid-document,
    // leaving its lock and half-written files beside the user's. Its log going away (a journal
    // that restarts) is no reason to quit: that signal stays ignored.
    std::signal(SIGPIPE, SIG_IGN);
    InterruptHandler interrupts;
    QObject::connect(&interrupts, &InterruptHandler::interrupted, &quorvane, &QuorvaneApp::quitNow);
    QObject::connect(&interrupts, &InterruptHandler::terminated, &quorvane, &QuorvaneApp::quitNow);
    quorvane.launch(files);
    return app.exec();
}
