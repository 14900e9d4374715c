// The "多路下载" window: two ports against two virtual modules, the refusals between it and the
// main window's download, and the ports it remembers.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "gui/factory_download_dlg.h"
#include "tests/gui/window/window_fixture.h"
#include "tests/support/virtual_module_fixture.h"

namespace pellrun::testing {
namespace {

class FactoryWindowTest : public WindowTest {
  protected:
    void TearDown() override {
        for (auto& module : modules_)
            module->Stop();
        WindowTest::TearDown();
    }

    zelmo::VirtualModule& AddModule() {
        zelmo::Options options;
        options.strict = true;
        modules_.push_back(std::make_unique<zelmo::VirtualModule>(options));
        EXPECT_TRUE(modules_.back()->Start());
        return *modules_.back();
    }

    FactoryDownloadDlg& Factory() {
        Window().OnCommand(kCmdFactoryDownload);
        auto* factory = Window().findChild<FactoryDownloadDlg*>();
        EXPECT_NE(factory, nullptr);
        return *factory;
    }

    std::vector<std::unique_ptr<zelmo::VirtualModule>> modules_;
};

TEST_F(FactoryWindowTest, TwoPortsLoadTwoModulesAndWaitForTheNext) {
    AddModule();
    AddModule();
    const auto audios = AddRecordings({700, 5000});
    FactoryDownloadDlg& factory = Factory();
    factory.PortField(0)->setEditText(QString::fromStdString(modules_[0]->PortPath()));
    factory.AddRow(QString::fromStdString(modules_[1]->PortPath()));
    ASSERT_EQ(factory.RowCount(), 2);

    factory.StartButton()->click();
    ASSERT_TRUE(factory.Running());
    EXPECT_FALSE(factory.StartButton()->isEnabled());
    EXPECT_FALSE(factory.PortField(0)->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        return factory.StateLabel(0)->text() == QString::fromUtf8("完成") &&
               factory.StateLabel(1)->text() == QString::fromUtf8("完成");
    }));

    // While it runs the main window's single download is refused.
    Window().OnCommand(kCmdDownload);
    EXPECT_TRUE(messages_.contains(QString::fromUtf8("正在多路下载，请先全部停止")))
        << messages_.join("|").toStdString();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Settle(*modules_[i]);
        EXPECT_EQ(factory.CountsLabel(i)->text(), QString::fromUtf8("完成 1  失败 0"));
        EXPECT_EQ(factory.ProgressBar(i)->value(), factory.ProgressBar(i)->maximum());
        EXPECT_EQ(modules_[i]->FlashAt(0x1080, 700), audios[0]);
        EXPECT_EQ(modules_[i]->FlashAt(0x1400, 5000), audios[1]);
        EXPECT_TRUE(modules_[i]->Violations().empty());
    }

    factory.StopButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Running(); }, 10000));
    EXPECT_TRUE(factory.StartButton()->isEnabled());
    EXPECT_EQ(factory.StateLabel(0)->text(), QString::fromUtf8("完成"));
    const QByteArray settings = ReadSettings();
    EXPECT_TRUE(settings.contains(QByteArray("FactoryPort2=") + modules_[1]->PortPath().c_str()))
        << settings.toStdString();
}

TEST_F(FactoryWindowTest, RefusesToStartWhileTheMainDownloadRuns) {
    AddModule();
    AddRecordings({100});
    FactoryDownloadDlg::Context context;
    context.folder = [this] { return Window().RecordingFolder(); };
    context.mainDownloadRuns = [] { return true; };
    FactoryDownloadDlg factory(context);
    factory.PortField(0)->setEditText(QString::fromStdString(modules_[0]->PortPath()));
    factory.StartButton()->click();
    EXPECT_FALSE(factory.Running());
    EXPECT_TRUE(messages_.contains(QString::fromUtf8("正在下载，请先停止下载")));
}

TEST_F(FactoryWindowTest, APortThatCannotBeOpenedSaysSoOnItsRowAndKeepsWaiting) {
    AddRecordings({100});
    FactoryDownloadDlg& factory = Factory();
    factory.PortField(0)->setEditText(QStringLiteral("/nonexistent/tty"));
    factory.StartButton()->click();
    ASSERT_TRUE(WaitFor(
        [&] {
            return factory.StateLabel(0)->text().startsWith(
                QString::fromUtf8("失败：打开串口失败"));
        },
        10000));
    EXPECT_TRUE(factory.Running());
    factory.StopButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !factory.Running(); }, 10000));
}

}  // namespace
}  // namespace pellrun::testing
