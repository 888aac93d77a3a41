// parlavox-langgen SOURCE.Txt TARGET.PXL: writes the language file of a language source, as the build does for
// the languages shipped with the program.
#include "core/ProgramError.h"
#include "localisation/LanguageKey.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "Usage: parlavox-langgen SOURCE.Txt TARGET.PXL\n";
        return 2;
    }
    try {
        parlavox::GenerateLaguageKey(args.at(1), args.at(2));
    } catch (const parlavox::ProgramError& error) {
        err << "parlavox-langgen: error " << error.number() << ": " << error.description() << '\n';
        return 1;
    }
    return 0;
}
