// 分路设置 (template 140) over the per-channel model: the defaults of each opening, the rule that
// shows a channel's stop-on-open box, and a write read back from the virtual module.
#include "tests/win32/device_fixture.h"
#include "win32/settings_dlg.h"

namespace pellrun::win32::testing {
namespace {

struct Channel {
    int input, play, box;
};
constexpr Channel kChannels[] = {{1071, 1063, 1022}, {1031, 1065, 1023}, {1033, 1066, 1024},
                                 {1035, 1067, 1025}, {1037, 1068, 1026}, {1039, 1069, 1027},
                                 {1041, 1070, 1028}, {1044, 1045, 1043}, {1047, 1048, 1046},
                                 {1050, 1051, 1049}, {1053, 1054, 1052}, {1056, 1057, 1055}};

const std::vector<std::wstring> kQueueList{L"队列播放", L"抢先播放", L"播放不采样"};
const std::vector<std::wstring> kLoopList{L"抢先播放", L"播放不采样"};

class ChannelSetDialogTest : public DialogTest<CChannelSetDlg> {
  protected:
    CChannelSetDlg& OpenDialog(bool fillOnOpening = false) {
        auto opened = std::make_unique<CChannelSetDlg>(window->Exchanges());
        if (fillOnOpening) opened->FillOnOpening();
        Show(std::move(opened));
        DispatchPending();  // the read of the opening, if any
        return *dialog;
    }
    void Click(int box) { SendMessageW(Item(box), BM_CLICK, 0, 0); }
    bool Shown(int id) const { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
};

TEST_F(ChannelSetDialogTest, EveryOpeningStartsFromTheDefaults) {
    Open();
    CChannelSetDlg& set = OpenDialog();
    EXPECT_EQ(WindowText(set.Handle()), L"分路设置");
    for (const Channel& c : kChannels) {
        EXPECT_EQ(Entries(c.input),
                  (std::vector<std::wstring>{L"闭合播放一次", L"闭合循环播放", L"断开播放一次",
                                             L"断开循环播放", L"触点变化播放一次"}))
            << c.input;
        EXPECT_EQ(Selection(c.input), 0) << c.input;
        EXPECT_EQ(Entries(c.play), kQueueList) << c.play;
        EXPECT_EQ(Selection(c.play), 0) << c.play;
        EXPECT_FALSE(Shown(c.box)) << c.box;
        EXPECT_FALSE(Ticked(c.box)) << c.box;
        EXPECT_EQ(WindowText(Item(c.box)), L"断开立刻停止");
    }
    EXPECT_EQ(Selection(IDC_CHANNEL_RATE), 1);
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_DEVICE_ID)), L"1");
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_WRITE)), L"设置");
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_READ)), L"读取");
}

TEST_F(ChannelSetDialogTest, TheBoxIsShownOnlyWhileTheChannelLoopsWithPreempt) {
    Open();
    OpenDialog();
    const Channel& c = kChannels[3];
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::wstring> playList;
        int play;
        bool shown, ticked;
    };
    const Step steps[] = {
        {"闭合循环播放", [&] { Choose(c.input, 1); }, kLoopList, 0, true, false},
        {"box ticked", [&] { Click(c.box); }, kLoopList, 0, true, true},
        {"播放不采样", [&] { Choose(c.play, 1); }, kLoopList, 1, false, false},
        {"抢先播放", [&] { Choose(c.play, 0); }, kLoopList, 0, true, false},
        {"box ticked again", [&] { Click(c.box); }, kLoopList, 0, true, true},
        {"断开播放一次", [&] { Choose(c.input, 2); }, kQueueList, 0, false, true},
        {"播放不采样 while not looping", [&] { Choose(c.play, 2); }, kQueueList, 2, false, true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Entries(c.play), step.playList) << step.what;
        EXPECT_EQ(Selection(c.play), step.play) << step.what;
        EXPECT_EQ(Shown(c.box), step.shown) << step.what;
        EXPECT_EQ(Ticked(c.box), step.ticked) << step.what;
    }
    // The other channels are left alone.
    EXPECT_EQ(Selection(kChannels[2].input), 0);
    EXPECT_EQ(Entries(kChannels[4].play), kQueueList);
}

TEST_F(ChannelSetDialogTest, ARefusedIdSendsNothing) {
    Open();
    CChannelSetDlg& set = OpenDialog();
    SetWindowTextW(Item(IDC_CHANNEL_DEVICE_ID), L"240");
    SendMessageW(set.Handle(), WM_COMMAND, IDC_CHANNEL_WRITE, 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"设备ID:0xF0 已被系统占用，请换用其他ID"});
    EXPECT_FALSE(set.Written());
}

TEST_F(ChannelSetDialogTest, AWriteIsReadBackFromTheModule) {
    CMainDlg* main = OpenOnModule();
    if (main == nullptr) GTEST_SKIP() << kNoModule;
    ASSERT_TRUE(main->Model().Connected());
    {
        CChannelSetDlg& set = OpenDialog();
        Choose(IDC_CHANNEL_RATE, 6);  // 115200 BPS
        SetWindowTextW(Item(IDC_CHANNEL_DEVICE_ID), L"5");
        Choose(kChannels[0].input, 1);  // 闭合循环播放, 抢先播放
        Click(kChannels[0].box);
        Choose(kChannels[11].input, 4);  // 触点变化播放一次
        Choose(kChannels[11].play, 2);   // 播放不采样
        SendMessageW(set.Handle(), WM_COMMAND, IDC_CHANNEL_WRITE, 0);
        EXPECT_EQ(messages, std::vector<std::wstring>{L"设置完成"});
        messages.clear();
    }
    // The next opening shows what the module holds, without a word.
    OpenDialog(true);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Selection(IDC_CHANNEL_RATE), 6);
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_DEVICE_ID)), L"5");
    EXPECT_EQ(Selection(kChannels[0].input), 1);
    EXPECT_EQ(Entries(kChannels[0].play), kLoopList);
    EXPECT_EQ(Selection(kChannels[0].play), 0);
    EXPECT_TRUE(Ticked(kChannels[0].box));
    EXPECT_TRUE(Shown(kChannels[0].box));
    EXPECT_EQ(Selection(kChannels[11].input), 4);
    EXPECT_EQ(Selection(kChannels[11].play), 2);
    EXPECT_FALSE(Shown(kChannels[11].box));
    for (int channel = 1; channel < 11; ++channel) {
        EXPECT_EQ(Selection(kChannels[channel].input), 0) << channel;
        EXPECT_EQ(Selection(kChannels[channel].play), 0) << channel;
        EXPECT_FALSE(Ticked(kChannels[channel].box)) << channel;
    }

    // The window answers command 32774 with the same dialog.
    dialog.reset();
    std::wstring caption;
    ModalWatch watch([&](HWND shown) { caption = WindowText(shown); });
    Command(ID_CHANNEL_SET);
    EXPECT_EQ(caption, L"分路设置");
}

}  // namespace
}  // namespace pellrun::win32::testing
