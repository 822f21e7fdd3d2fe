/*
 * Runs a firmware upgrade over every head of a sensor and reports each step through the job
 * context's prompts. UpgradeRun::run parses the address text, then for each head re-addresses
 * device 0 to that head's address and reads the head and controller version registers. It parses
 * the package against those versions to choose images, checks that they fit, writes the head image
 * and then the controller image, and reboots what was written. The shared progressActive flag is
 * set when the run starts; the flash progress callbacks stop a write once it is cleared. The head
 * count is learnt at the first connection.
 */
#include "app/firmware_upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

#include "sensor_client/linelaser_client.h"
#include "sensor_client/log_helper.h"
#include "sensor_client/sleeper.h"
#include "sensor_interface/registry/device_functions.h"
#include "sensor_interface/registry/hvq5_open_api.h"
#include "sensor_interface/registry/hvq5_setting_api.h"
#include "sensor_interface/registry/open_close.h"

namespace {

// Device index passed to every HVQ5 call of the run.
constexpr int kDevice = 0;
constexpr int kHeadVersionRegister = 134;
constexpr int kControllerVersionRegister = 135;
constexpr int kControllerWordRegister = 166;
// Flash targets passed to hvq5_write_image, not register numbers.
constexpr uint64_t kControllerFlash = 164;
constexpr uint64_t kHeadFlash = 166;
// connectHead reads the head version at most this many times, rebooting the controller between
// failed reads.
constexpr int kHeadAttempts = 3;
// Head count used when the head model ends in 'F'; any other model counts as one head.
constexpr int kHeadsOfFourHeadModel = 4;

// Pads to at least four lowercase hex digits, e.g. 0x12 gives "0012"; wider values keep all their
// digits.
QString hex4(uint32_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

void pause(int ms) { ui::sleeper().sleepMs(ms); }

using namespace upgrade_prompt;

// One run of the job over every head of the sensor.
class UpgradeRun {
public:
    // The context is held by reference and must outlive the run. The head image address is seeded
    // from it, then logged by choose() and passed to the head write.
    UpgradeRun(const QString& packagePath, const UpgradeJobContext& context)
        : packagePath_(packagePath), context_(context) {
        choice_.headImageAddress = context.headImageAddress;
    }

    // An address with other than four non-empty dot-separated parts fails before any head is
    // touched. Each part is cast to 8 bits, so a non-number becomes 0 and 256 becomes 0; the port
    // is likewise cut to 16 bits.
    void run(const QString& addressText, const QString& portText) {
        context_.progressActive->store(true);
        const QStringList parts = addressText.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (parts.size() != 4) return fail(QCoreApplication::translate("QtLineLaserClient", "通信配置不正确!"));
        for (int k = 0; k < 4; ++k) first_[k] = static_cast<uint8_t>(parts[k].toUInt());
        port_ = static_cast<uint16_t>(portText.toUInt());
        // heads_ is 1 when the loop starts and is set while head 0 connects, so the bound can grow
        // to four during the first pass.
        for (int head = 0; head < heads_; ++head)
            if (!upgradeHead(head)) return;
        // The only 100 on the controller prompt, posted once every head has succeeded; controller
        // progress elsewhere is capped at 99.
        context_.prompt(kController, 100);
    }

private:
    // controller() packs register 135 into the high 16 bits above register 166, e.g. 0x0002 and
    // 0x0010 give 0x00020010. That packed value is what the package is matched and compared
    // against.
    struct Firmware {
        uint32_t head = 0;       // register 134
        uint32_t register135 = 0;
        uint32_t register166 = 0;
        uint32_t controller() const { return register135 << 16 | register166; }
        bool integrated() const { return zpf::isIntegratedSensor(register166); }
    };

    // Callers return false right after this, which ends the head loop in run.
    void fail(const QString& message) { context_.prompt(kFailure, message); }

    QString deviceName(bool integrated) const {
        return integrated ? QCoreApplication::translate("QtLineLaserClient", "传感器")
                          : QCoreApplication::translate("QtLineLaserClient", "控制器");
    }

    // The head index is added to the last octet with 8-bit wrap, e.g. a last octet of 10 and head
    // 2 give 11+1, that is 12.
    HVQ5_NET_ADDRESS addressOf(int head) const {
        HVQ5_NET_ADDRESS address{};
        std::memcpy(address.ip, first_.data(), 4);
        address.ip[3] = static_cast<uint8_t>(address.ip[3] + head);
        address.port = port_;
        return address;
    }

    // Reads a register into *value (0 when the read fails); the read's status.
    static int readRegister(int reg, uint32_t* value) {
        int read = 0;
        const int status = linelaserClient()->cfgRegister(0, reg, &read);
        *value = static_cast<uint32_t>(read);
        return status;
    }

    // A progress callback that reports with `type` and remembers whether it
    // stopped the write: a stopped write reports success but left a partial image.
    DeviceProgress flashProgress(int type, bool* stopped) {
        *stopped = false;
        return [this, type, stopped](int percent) {
            // Head progress passes unchanged; controller progress is capped at 99 so that the
            // write cannot end the dialog.
            context_.prompt(type, type == kHead ? percent : std::min(percent, 99));
            if (context_.progressActive->load()) return true;
            *stopped = true;
            return false;
        };
    }

    // The order is fixed: connect, read both controller words, choose images, check fit, write the
    // head, write the controller, then reboot. Any failure posts its message and stops the run,
    // leaving later heads untouched.
    bool upgradeHead(int head) {
        const HVQ5_NET_ADDRESS address = addressOf(head);
        Firmware firmware;
        if (!connectHead(head, address, &firmware.head)) return false;
        // A controller whose words cannot be read gets no image chosen on a guess.
        if (readRegister(kControllerWordRegister, &firmware.register166) != 0 ||
            readRegister(kControllerVersionRegister, &firmware.register135) != 0) {
            fail(QCoreApplication::translate("QtLineLaserClient", "连接传感器失败!"));
            return false;
        }
        if (!choose(firmware)) return false;

        const bool integrated = firmware.integrated();
        // Only a non-integrated sensor needs a separate head image, and that image must fit the
        // head version read at connection.
        if (!integrated && !(choice_.hasHeadImage && zpf::headImageFits(firmware.head, choice_.headImageVersion))) {
            fail(
                QCoreApplication::translate("QtLineLaserClient", "激光头固件版本不兼容 (%1)").arg(hex4(firmware.head)));
            return false;
        }
        if (!choice_.hasControllerImage) {
            fail(QCoreApplication::translate("QtLineLaserClient", "%1固件版本不兼容 (%2.%3)")
                     .arg(deviceName(integrated), hex4(firmware.register135), hex4(firmware.register166)));
            return false;
        }

        // Each flag stays false when its write is skipped, so a skipped write causes no reboot.
        bool headWritten = false;
        if (!integrated && !writeHead(firmware, &headWritten)) return false;
        bool controllerWritten = false;
        if (!writeController(firmware, &controllerWritten)) return false;

        bool controllerRebooted = false;
        // A new head image reboots the camera, waits, then reboots the controller; a controller
        // image alone reboots only the controller; no write means no reboot.
        if (headWritten) {
            HVQ5_RebootCamera(kDevice);
            pause(upgrade_waits::kBetweenReboots);
            HVQ5_RebootController(kDevice);
            controllerRebooted = true;
        } else if (controllerWritten) {
            HVQ5_RebootController(kDevice);
            controllerRebooted = true;
        }
        if (controllerRebooted && zpf::reinitialiseAfterReboot(firmware.register166, choice_.controllerImageVersion))
            return reinitialise(address);
        return true;
    }

    // Connects device 0 to the head, rebooting the controller while the head
    // stays silent; *headVersion is register 134.
    bool connectHead(int head, const HVQ5_NET_ADDRESS& address, uint32_t* headVersion) {
        // Each attempt closes the client and re-addresses device 0 before reading, so a retry
        // after a controller reboot starts from a fresh connection.
        for (int attempt = 1;; ++attempt) {
            linelaserClient()->close();
            pause(upgrade_waits::kAfterClose);
            if (hvq5_change_address(kDevice, &address) != 0) {
                fail(QCoreApplication::translate("QtLineLaserClient", "连接传感器失败!"));
                return false;
            }
            // The head count is read only once, on head 0's first attempt.
            if (head == 0 && attempt == 1) heads_ = headCount();
            uint32_t version = 0;
            readRegister(kHeadVersionRegister, &version);  // a failed read is a silent head (0)
            // Only the low 16 bits count; 0 and 0xFFFF both mean the head did not answer.
            version &= 0xFFFF;
            if (version != 0 && version != 0xFFFF) {
                *headVersion = version;
                return true;
            }
            // The failure message shows the last value read, so it names the silent reading.
            if (attempt == kHeadAttempts) {
                fail(QCoreApplication::translate("QtLineLaserClient", "连接激光头失败 (%1)，请检查线缆连接后重试")
                         .arg(hex4(version)));
                return false;
            }
            // Before the next attempt the controller reboots and the prompt shows a busy wait for
            // the reboot time.
            HVQ5_RebootController(kDevice);
            context_.prompt(kBusy, QCoreApplication::translate("QtLineLaserClient", "waiting"));
            pause(upgrade_waits::kControllerReboot);
        }
    }

    // The 16-byte buffer starts zeroed and strnlen bounds the scan, so a model filling all 16
    // bytes is still read safely. A failed model read counts as one head.
    static int headCount() {
        char model[16] = {};
        if (HVQ5_GetHeadModel(kDevice, model) != 0) return 1;
        const size_t length = strnlen(model, sizeof model);
        return length > 0 && model[length - 1] == 'F' ? kHeadsOfFourHeadModel : 1;
    }

    bool choose(const Firmware& firmware) {
        // Clearing first keeps the images chosen for an earlier head from surviving a failed
        // parse.
        choice_.clearImages();
        QFile package(packagePath_);
        bool parsed = package.open(QIODevice::ReadOnly) &&
                      zpf::parseUpgradePackage(&package, firmware.head, firmware.controller(), &choice_);
        // The choice reaches the context even when the package would not open or parse.
        context_.keepChoice(choice_);
        if (!parsed) {
            fail(QCoreApplication::translate("QtLineLaserClient", "升级包校验失败!"));
            return false;
        }
        // Only a package that passed names an upgrade: a refused one upgrades nothing.
        LogHelper::logFormat(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "upgrading from %x.%x%x to %x.%x",
                             firmware.head, firmware.register135, firmware.register166, choice_.headImageVersion,
                             choice_.controllerImageVersion);
        LogHelper::logFormat(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "camera written address: 0x%x",
                             choice_.headImageAddress);
        return true;
    }

    // Equal versions lead to a question; when ask returns false the write is skipped and head
    // progress shows 100. A differing version writes without asking.
    bool writeHead(const Firmware& firmware, bool* written) {
        if (choice_.headImageVersion == firmware.head &&
            !context_.ask(kQuestion,
                          QCoreApplication::translate("QtLineLaserClient", "激光头固件版本号相同，是否跳过？"))) {
            context_.prompt(kHead, 100);
            return true;
        }
        bool stopped = false;
        const DeviceProgress progress = flashProgress(kHead, &stopped);
        const QByteArray& image = choice_.headImage;
        // The head version picks the write path; the second path takes no flash target.
        const int status =
            zpf::usesSecondHeadWritePath(firmware.head)
                ? hvq5_write_head_image(kDevice, choice_.headImageAddress, image.constData(),
                                        static_cast<uint64_t>(image.size()), progress)
                : hvq5_write_image(kDevice, kHeadFlash, choice_.headImageAddress, image.constData(),
                                   static_cast<uint64_t>(image.size()), progress);
        // A stopped write counts as failed even when its status is 0. The settings reset runs only
        // after a good write and only for the controller versions zpf names.
        bool ok = status == 0 && !stopped;
        if (ok && zpf::resetSettingsAfterHeadWrite(firmware.register166, choice_.controllerImageVersion))
            ok = hvq5_reset_settings(kDevice) == 0;
        if (!ok) {
            fail(QCoreApplication::translate("QtLineLaserClient",
                                             "激光头固件升級失败! 请勿断电或重启，然后尝试再次升级"));
            return false;
        }
        *written = true;
        return true;
    }

    // Same skip rule as writeHead, but a skip shows 99, because only run may post 100. The
    // controller image is written from offset 0 of the controller flash.
    bool writeController(const Firmware& firmware, bool* written) {
        const QString device = deviceName(firmware.integrated());
        // firmware.controller() is the packed 135/166 value, the same form the package was parsed
        // against.
        if (choice_.controllerImageVersion == firmware.controller() &&
            !context_.ask(
                kQuestion,
                QCoreApplication::translate("QtLineLaserClient", "%1固件版本号相同，是否跳过？").arg(device))) {
            context_.prompt(kController, 99);
            return true;
        }
        bool stopped = false;
        const QByteArray& image = choice_.controllerImage;
        const int status =
            hvq5_write_image(kDevice, kControllerFlash, 0, image.constData(), static_cast<uint64_t>(image.size()),
                             flashProgress(controllerProgressType(firmware.register166), &stopped));
        bool ok = status == 0 && !stopped;
        if (ok && zpf::resetSettingsAfterControllerWrite(firmware.register166, choice_.controllerImageVersion))
            ok = hvq5_reset_settings(kDevice) == 0;
        if (!ok) {
            fail(QCoreApplication::translate("QtLineLaserClient", "%1固件升級失败! 请勿断电或重启，然后尝试再次升级")
                     .arg(device));
            return false;
        }
        *written = true;
        return true;
    }

    // Controllers that take their new settings only after the reboot: wait
    // for it, reconnect, reset the settings and reboot once more.
    bool reinitialise(const HVQ5_NET_ADDRESS& address) {
        LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, QStringLiteral("setting init flag for 1231..."));
        context_.prompt(kBusy, QCoreApplication::translate("QtLineLaserClient", "waiting"));
        // The pause covers the reboot that upgradeHead just issued.
        pause(upgrade_waits::kControllerReboot);
        // Device 0 still holds the connection the reboot broke.
        linelaserClient()->close();
        if (hvq5_change_address(kDevice, &address) != 0) {
            fail(QCoreApplication::translate("QtLineLaserClient", "连接失败! 请检查线缆连接后手动恢复出厂设置"));
            return false;
        }
        // A further pause before the reset, after the new connection is made.
        pause(upgrade_waits::kBeforeSettingsReset);
        if (hvq5_reset_settings(kDevice) != 0) {
            fail(QCoreApplication::translate("QtLineLaserClient", "参数重置失败! 请连接后手动恢复出厂设置"));
            return false;
        }
        // The last reboot is not waited for; the next head's connectHead closes and reconnects
        // first.
        HVQ5_RebootController(kDevice);
        // The upgrade ends once, after the last head: a "done" here would stop
        // the next head's writes, and a second one take the first one down.
        context_.prompt(kController, 99);
        return true;
    }

    const QString packagePath_;
    const UpgradeJobContext& context_;
    // Reused for every head and refilled by choose() each time.
    zpf::UpgradeChoice choice_;
    // Octets of head 0's address; addressOf derives the other heads from them.
    std::array<uint8_t, 4> first_{};
    uint16_t port_ = 0;
    int heads_ = 1;  // learnt at the first connection
};

}  // namespace

// The larger of kController and the low 16 bits of register 166; a low word below kController
// gives kController.
int controllerProgressType(uint32_t register166) {
    return std::max(upgrade_prompt::kController, static_cast<int>(register166 & 0xFFFF));
}

// Runs the whole upgrade in the calling thread and returns when it ends; the outcome reaches the
// caller only through the context's prompts.
void firmwareUpgradeWorker(const QString& packagePath, const QString& address, const QString& port,
                           const UpgradeJobContext& context) {
    UpgradeRun(packagePath, context).run(address, port);
}
