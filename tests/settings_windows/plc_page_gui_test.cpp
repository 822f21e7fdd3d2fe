/*
 * Drives the PLC output page (OutputSettingWidget) against a simulated series-'4' head whose
 * register preset describes an S7 link, and checks both what the page shows and which registers it
 * writes. The PlcPage fixture seeds the preset through headOf, installs a simulated PLC link in
 * SetUp and sets the measured-value block, so each test only builds the page, moves a widget and
 * reads the packet log or the page's signals. Tests clear the packet log before the step they
 * judge, so earlier traffic such as the load does not count. PlcPageOldHardware overrides
 * hardware135 to give the head another hardware word, and PlcPageOtherHead uses the fixture's
 * default head, where the page stays inactive.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sensor_client/app_settings.h"
#include "sensor_interface/registry/device_functions.h"
#include "settings_windows/output_setting_widget.h"
#include "tests/settings_windows/page_test_support.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"
#include "tools/sensor_sim/sim_plc_link.h"

using namespace settings_gui;
using mirevo::test::ClientSensorOptions;
using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;

namespace {

constexpr uint32_t kPlcAddress = (192u << 24) | (168u << 16) | (1u << 8) | 20u;

// Returns the raw bits of a float as a word by copying them with memcpy rather than casting a
// pointer; 1.0f gives 0x3F800000, which is 1065353216, the number the page shows once the write
// type is Int32.
uint32_t floatBits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// Polling every 5 ms in both the work and the idle state keeps the waits in these tests short;
// every page here is built with this timing.
MeasuredValueTiming fastMonitor() {
    MeasuredValueTiming timing;
    timing.workModePollMs = 5;
    timing.idlePollMs = 5;
    return timing;
}

// A series-'4' head with the PLC output and the value block, set up for S7
// with DB 12 and Float values.
class PlcPage : public mirevo::test::ClientFixture {
protected:
    // Virtual so that PlcPageOldHardware can give the head another hardware word; the value is
    // handed to the series-'4' preset in sensorOptions.
    virtual uint32_t hardware135() const { return 0x3; }
    // Address and value pairs added to the preset before the head opens. The tests bear out some
    // of them: 832 holds the packed IP, 833 the port 102, 843 the protocol (1 on load, 2 once
    // Modbus TCP is chosen), 847 the DB number 12, 835 the write address 500 and 837 the write
    // type (0 for Float).
    virtual std::vector<std::pair<uint32_t, uint32_t>> plcRegisters() const {
        return {{832, kPlcAddress}, {833, 102}, {834, 3},  {843, 1},  {844, 4097}, {845, 1},
                {846, 2},           {847, 12},  {858, 2},  {835, 500}, {837, 0},   {852, 9},
                {853, 0},           {869, 1}};
    }
    ClientSensorOptions sensorOptions() const override {
        return headOf(sensor_sim::series4Preset(28712, hardware135()), plcRegisters());
    }
    // The PLC link is installed only after the base SetUp has opened the head, and is kept so that
    // tests can make it refuse. The first measured value is the bit pattern of 1.0f, so the float
    // view shows 1.0000 and the integer view shows the same word as 1065353216.
    void SetUp() override {
        ClientFixture::SetUp();
        link = sensor_sim::installPlcLink(sensor().head(), std::chrono::milliseconds(20));
        sensor().head().model().setMeasuredValues({static_cast<int32_t>(floatBits(1.0f)), 0, 0});
    }
    std::shared_ptr<sensor_sim::SimPlcLink> link;
};

// The log is cleared before the page is built, so any write made while it loads the sensor's
// values would show up in settingWrites. Each control is then compared with the preset: for
// example, protocol index 1 comes from register 843, and the DB row is shown because the address
// type is DB.
TEST_F(PlcPage, TheLoadShowsTheSensorsSettingsAndWritesNothing) {
    ScopedPrompter prompts;
    sensor().clearPacketLog();
    OutputSettingWidget page(nullptr, fastMonitor());
    ASSERT_TRUE(page.active());
    EXPECT_TRUE(settingWrites(sensor()).empty());
    EXPECT_EQ(prompts->count(), 0);
    EXPECT_EQ(child<QComboBox>(page, "comboBox_plc_protocol")->currentIndex(), 1);
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_plc_ip")->text(), "192.168.1.20");
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_plc_port")->value(), 102);
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_s7_rack")->value(), 1);
    EXPECT_EQ(child<QComboBox>(page, "comboBox_plc_address_type")->currentText(), "DB");
    EXPECT_TRUE(shown(child<QSpinBox>(page, "spinBox_s7_db_num"), page));
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_s7_db_num")->value(), 12);
    EXPECT_TRUE(shown(child<QSpinBox>(page, "spinBox_s7_local_tsap"), page));
    // The rows of other protocols, the FINS node and the serial baud rate, stay hidden while S7 is
    // chosen.
    EXPECT_FALSE(shown(child<QSpinBox>(page, "spinBox_fins_local_node"), page));
    EXPECT_FALSE(shown(child<QComboBox>(page, "comboBox_baud_rate"), page));
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_plc_write_address")->value(), 500);
    EXPECT_EQ(child<QComboBox>(page, "comboBox_plc_write_type")->currentText(), "Float");
    EXPECT_EQ(child<QComboBox>(page, "comboBox_plc_output_value")->currentIndex(), 1);
    page.show();
    mirevo::test::saveGrab(page, "plc_output_page");
}

TEST_F(PlcPage, FloatValuesAreHandedOnWithTheirUnit) {
    ScopedPrompter prompts;
    OutputSettingWidget page(nullptr, fastMonitor());
    // The page's monitor thread emits the signal: a queued connection hands
    // the values to this thread (a spy would record them on the monitor's).
    QList<QList<QVariant>> data;
    QObject::connect(
        &page, &OutputSettingWidget::signal_update_data, &page,
        [&data](const QString& name, const QString& value) { data.append({name, value}); }, Qt::QueuedConnection);
    // Waits for a monitor update that carries the float view of the value block: three values with
    // four decimals each.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& args : data)
            if (args.at(1).toString() == " 1.0000, 0.0000, 0.0000") return true;
        return false;
    }));
    // The last update names the value with its unit in millimetres.
    EXPECT_EQ(data.last().at(0).toString(), "测量值(mm)");

    // Choosing write type index 1 writes 1 to register 837 at once; later updates show the same
    // word as an integer, with the unit in micrometres.
    child<QComboBox>(page, "comboBox_plc_write_type")->setCurrentIndex(1);  // Int32
    EXPECT_EQ(sensor().writesTo(837), std::vector<uint32_t>{1});
    ASSERT_TRUE(waitUntil([&] {
        const auto args = data.last();
        return args.at(0).toString() == "测量值(um)" && args.at(1).toString() == " 1065353216, 0, 0";
    }));
}

// Storage area index 0 writes DB number 0 to register 847, resets the DB field to 0 and hides that
// row.
TEST_F(PlcPage, ChoosingStorageAreaMWritesDbZeroAndHidesItsRow) {
    ScopedPrompter prompts;
    OutputSettingWidget page(nullptr, fastMonitor());
    sensor().clearPacketLog();
    child<QComboBox>(page, "comboBox_plc_address_type")->setCurrentIndex(0);
    EXPECT_EQ(sensor().writesTo(847), std::vector<uint32_t>{0});
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_s7_db_num")->value(), 0);
    EXPECT_FALSE(shown(child<QSpinBox>(page, "spinBox_s7_db_num"), page));
}

// Protocol index 2 (Modbus TCP) writes 1 to register 853 and 2 to register 843. It shows the
// Modbus station type, fixed to the expected entry and disabled, and raises no prompt.
TEST_F(PlcPage, ModbusTcpForcesTheMasterStationTypeAndWritesTheProtocol) {
    ScopedPrompter prompts;
    OutputSettingWidget page(nullptr, fastMonitor());
    sensor().clearPacketLog();
    child<QComboBox>(page, "comboBox_plc_protocol")->setCurrentIndex(2);
    EXPECT_EQ(sensor().writesTo(853), std::vector<uint32_t>{1});
    EXPECT_EQ(sensor().writesTo(843), std::vector<uint32_t>{2});
    QComboBox* stationType = child<QComboBox>(page, "comboBox_modbus_station_type");
    EXPECT_TRUE(shown(stationType, page));
    EXPECT_FALSE(stationType->isEnabled());
    EXPECT_EQ(stationType->currentText(), "主站");
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(PlcPage, OnlyCompleteChangedAddressesAreWritten) {
    ScopedPrompter prompts;
    OutputSettingWidget page(nullptr, fastMonitor());
    QLineEdit* ip = child<QLineEdit>(page, "lineEdit_plc_ip");
    sensor().clearPacketLog();
    for (const char* partial : {"1", "19", "192.", "192.168.", "192.168.1", "256.1.1.1", "192.168.1.20"})
        ip->setText(partial);
    EXPECT_TRUE(sensor().writesTo(832).empty()) << "partial, out of range or unchanged";
    ip->setText("192.168.001.010");
    EXPECT_EQ(sensor().writesTo(832), std::vector<uint32_t>{(192u << 24) | (168u << 16) | (1u << 8) | 10u});
    EXPECT_EQ(prompts->count(), 0);
}

// The run state is set to 2 before the click. The click writes 1 to register 838, but the status
// label changes only once the simulated link reports that it is up, hence the wait.
TEST_F(PlcPage, ConnectingAsksForTheLinkAndShowsItOnceUp) {
    ScopedPrompter prompts;
    OutputSettingWidget page(nullptr, fastMonitor());
    page.setRunState(2);
    QPushButton* connect = child<QPushButton>(page, "pushButton_connection");
    EXPECT_EQ(connect->text(), "连接");
    connect->click();
    EXPECT_EQ(sensor().writesTo(838), std::vector<uint32_t>{1});
    QLabel* status = child<QLabel>(page, "label_connection_status");
    EXPECT_TRUE(waitUntil([&] { return status->text() == "已连接"; }));
    // While connected, the button offers to disconnect and the connection settings are disabled.
    EXPECT_EQ(connect->text(), "断开");
    EXPECT_FALSE(child<QGroupBox>(page, "groupBox_connection")->isEnabled());

    // A second click writes 0 to register 838. The link is then told to refuse the next attempt
    // with code 12, and after the third click the status label shows that code in parentheses.
    connect->click();
    EXPECT_EQ(sensor().writesTo(838), (std::vector<uint32_t>{1, 0}));
    link->refuseWithCode(12);
    connect->click();
    EXPECT_TRUE(waitUntil([&] { return status->text() == "未连接(12)"; }));
    EXPECT_EQ(prompts->count(), 0);
}

// profilesArrive waits up to 3000 ms for more than two frames beyond the count at the moment it is
// called.
TEST_F(PlcPage, TheLiveProfileStopsWhileALinkIsRequestedAndResumes) {
    ScopedPrompter prompts;
    // The monitor reads the value block between the live profiles.
    OutputSettingWidget page(nullptr, fastMonitor());
    ASSERT_TRUE(client().startProfileAcquisition());
    auto profilesArrive = [&] {
        const int before = client().frameCount.load();
        return waitUntil([&] { return client().frameCount.load() > before + 2; }, 3000);
    };
    ASSERT_TRUE(profilesArrive());
    child<QPushButton>(page, "pushButton_connection")->click();
    // Waits until hvq5_get_link_paused returns 0, the state these tests expect while the live
    // reads are held.
    ASSERT_TRUE(waitUntil([&] { return !hvq5_get_link_paused(0); }));
    const int paused = client().frameCount.load();
    // A condition that never holds turns waitUntil into a 300 ms pause; during it, at most one
    // more frame may arrive.
    waitUntil([] { return false; }, 300);
    EXPECT_LE(client().frameCount.load(), paused + 1) << "at most the read in progress";
    child<QPushButton>(page, "pushButton_connection")->click();
    ASSERT_TRUE(profilesArrive());

    // Writing 1 to register 842 also holds the profile; writing 0 back must let frames flow again.
    int workMode = 1;  // the sensor measures in 2.5D mode
    client().cfgRegister(1, 842, &workMode);
    ASSERT_TRUE(waitUntil([&] { return !hvq5_get_link_paused(0); }));
    workMode = 0;
    client().cfgRegister(1, 842, &workMode);
    EXPECT_TRUE(profilesArrive());
}

// The measurement file's name starts with the directory 2.5D, so the directory is made first.
// Saving is switched on in settings and register 842 is set to 1 before the page is built.
TEST_F(PlcPage, InWorkModeWithSavingOnTheValuesAreRecorded) {
    std::filesystem::create_directory("2.5D");
    setSettingsString("2.5D", "mvalue_save", "1");
    int on = 1;
    client().cfgRegister(1, 842, &on);  // the sensor measures in 2.5D mode
    ScopedPrompter prompts;
    OutputSettingWidget page(nullptr, fastMonitor());
    // The first call opens a measurement file. The second call closes it and opens a new one, so
    // the first file is complete when Python reads it.
    page.slot_values_save_changed();
    const QString file = page.measuredValueFile();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith("2.5D/measurement_values_")) << file.toStdString();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::file_size(file.toStdString()) > 0; }));
    page.slot_values_save_changed();  // closed and a new one opened
    // Python's csv module reads the first row and prints its field count and its second field. The
    // space print puts between them, plus the field's own leading space, gives the two spaces in
    // "4  1.0000".
    const std::string command = "/usr/bin/python3 -c \"import csv,sys\n"
                                "rows=list(csv.reader(open(sys.argv[1], newline='')))\n"
                                "print(len(rows[0]), rows[0][1])\" '" + file.toStdString() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
    pclose(pipe);
    EXPECT_STREQ(line, "4  1.0000\n");  // a three-word block: stamp and three values
}

// The same head and preset, with the hardware word 0x0701.
class PlcPageOldHardware : public PlcPage {
protected:
    uint32_t hardware135() const override { return 0x0701; }
};

// On this hardware, protocol index 3 (Modbus RTU) raises one critical box that quotes the hardware
// word in hex, and no setting is written. The combo still shows Modbus RTU afterwards.
TEST_F(PlcPageOldHardware, ModbusRtuIsRefusedAndNothingWritten) {
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    OutputSettingWidget page(nullptr, fastMonitor());
    sensor().clearPacketLog();
    child<QComboBox>(page, "comboBox_plc_protocol")->setCurrentIndex(3);
    ASSERT_EQ(prompts->count(PromptKind::Critical), 1);
    EXPECT_EQ(prompts->prompts()[0].title, "2.5D");
    EXPECT_EQ(prompts->prompts()[0].text, "硬件版本不支持Modbus RTU (0701)");
    EXPECT_TRUE(settingWrites(sensor()).empty());
    EXPECT_EQ(child<QComboBox>(page, "comboBox_plc_protocol")->currentText(), "Modbus RTU");
}

// Any other head: the page is built with its defaults and does nothing on its own.
class PlcPageOtherHead : public mirevo::test::ClientFixture {};

// The fixture's default head gets no PLC preset. The page reports itself inactive, sends no packet
// to register 832 during a 50 ms wait, and leaves the protocol combo with no current item (index
// -1).
TEST_F(PlcPageOtherHead, ThePageStaysInactive) {
    ScopedPrompter prompts;
    sensor().clearPacketLog();
    OutputSettingWidget page(nullptr, fastMonitor());
    EXPECT_FALSE(page.active());
    waitUntil([] { return false; }, 50);
    for (const auto& packet : sensor().packetLog()) EXPECT_NE(packet.address & 0xFFFF, 832u);
    EXPECT_EQ(child<QComboBox>(page, "comboBox_plc_protocol")->currentIndex(), -1);
}

}  // namespace
