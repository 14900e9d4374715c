// 设备连接's model: the ports offered at opening and what 确定 confirms.
#include "ui/connect_model.h"

#include <gtest/gtest.h>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

TEST(ConnectModelTest, OpensOnTheRememberedPortEvenWhenItIsNotListed) {
    RememberedChoices remembered;
    EXPECT_EQ(ConnectDialogModel({"ttyUSB0", "ttyUSB1"}, remembered).PortPosition(), 0);
    EXPECT_EQ(ConnectDialogModel({}, remembered).PortPosition(), -1);

    remembered.port = "ttyUSB1";
    remembered.noHandshake = true;
    const ConnectDialogModel listed({"ttyUSB0", "ttyUSB1"}, remembered);
    EXPECT_EQ(listed.PortPosition(), 1);
    EXPECT_TRUE(listed.NoHandshake());
    EXPECT_FALSE(listed.LowSpeed());

    remembered.port = "/tmp/zelmo";
    const ConnectDialogModel typed({"ttyUSB0"}, remembered);
    EXPECT_EQ(typed.PortPosition(), -1);
    EXPECT_EQ(typed.PortText(), "/tmp/zelmo");
}

TEST(ConnectModelTest, ConfirmsATrimmedPortAndRefusesAnEmptyOne) {
    ConnectDialogModel model({}, {});
    EXPECT_EQ(model.Confirm("  \t", true, false), Text::NoPort);
    EXPECT_EQ(model.Confirm(" ttyUSB3 ", true, false), std::nullopt);
    EXPECT_EQ(model.Request().portName, "ttyUSB3");
    EXPECT_TRUE(model.Request().lowSpeed);
    RememberedChoices choices;
    choices.folder = "/rec";
    model.Remember(choices);
    EXPECT_EQ(choices.port, "ttyUSB3");
    EXPECT_TRUE(choices.lowSpeed);
    EXPECT_EQ(choices.folder, "/rec");
}

}  // namespace
