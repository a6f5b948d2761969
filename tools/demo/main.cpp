// therminel-demo: the program's window on bundled captured drives whose
// temperatures move at every refresh. Needs no disk and no root rights.
#include <QApplication>
#include <QFile>

#include <map>

#include "demo_driver.h"
#include "program.h"
#include "startup.h"
#include "theme.h"

namespace {

std::optional<device::Sector> ResourceSector(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != static_cast<qsizetype>(device::kSectorSize)) return std::nullopt;
    device::Sector sector;
    std::copy(bytes.begin(), bytes.end(), sector.begin());
    return sector;
}

std::map<int, device::CapturedDrive> BundledDrives() {
    std::map<int, device::CapturedDrive> drives;
    for (int n = 0; n < 5; ++n) {
        const QString folder = QStringLiteral(":/demo/%1/").arg(n);
        drives[n] = {ResourceSector(folder + QStringLiteral("identify.bin")),
                     ResourceSector(folder + QStringLiteral("smart_data.bin")),
                     ResourceSector(folder + QStringLiteral("thresholds.bin"))};
    }
    return drives;
}

}  // namespace

int main(int argc, char* argv[]) {
    Q_INIT_RESOURCE(demo);
    QApplication app(argc, argv);
    SelectTheme(kThemeName);
    SetApplicationTitle(kApplicationTitle);
    device::InstallDriver(demo::MakeDemoDriver(BundledDrives()));
    return RunMainWindow();
}
