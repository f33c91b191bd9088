// The About and credits windows of the installed agent on an X server of the test's own with
// openbox, opened through the menu with real input.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "XProbe.h"

namespace {

class AboutEndToEnd : public kvtest::AgentOnItsOwnScreen {};

}  // namespace

// Both windows open centred on their owner, whatever the window manager does with new windows.
TEST_F(AboutEndToEnd, AboutAndCreditsOpenCentredOnTheirOwner)
{
    kvtest::AgentInstall install{"UPDATE Preference SET runtimes=1;"};
    ASSERT_NO_FATAL_FAILURE(Start(install, {"-nominimize"}));
    const QString main = WaitForWindow("Kestrava Vurada");
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(Keys({"alt+h", "Up", "Return"}));  // Help, About (the last item)
    const QString about = WaitForWindow("About");
    ASSERT_FALSE(about.isEmpty());
    ASSERT_TRUE(Keys({"alt+c"}));
    const QString credits = WaitForWindow("Credits");
    ASSERT_FALSE(credits.isEmpty());
    kvtest::XProbe probe(x.Display());
    const auto centre = [&](const char* role) {
        const std::optional<QRect> r = probe.RoleWindowRect(agent.processId(), role);
        return r ? r->center() : QPoint(-1000, -1000);
    };
    QPoint mainCentre, aboutCentre, creditsCentre;
    const bool centred = kvtest::WaitUntil(
        [&] {
            mainCentre = centre("frmMain");
            aboutCentre = centre("frmAbout");
            creditsCentre = centre("frmCredit");
            return (aboutCentre - mainCentre).manhattanLength() <= 4 &&
                   (creditsCentre - aboutCentre).manhattanLength() <= 4;
        },
        10000);
    EXPECT_TRUE(centred) << "main " << mainCentre.x() << "," << mainCentre.y() << " about " << aboutCentre.x() << ","
                         << aboutCentre.y() << " credits " << creditsCentre.x() << "," << creditsCentre.y();
}
