/*
 * Holds the simulated sensor's state beyond its registers behind one mutex, and encodes it into
 * the byte replies that the block opcodes send. Test setters and the receive side (loadShapeBlock,
 * storeShapeBlock, takeSettingsBlock) change fields under the lock. The encoders take the same
 * lock and build big-endian payloads, except that the calibration and measured replies can be
 * replaced verbatim by overrides. installBlockHandlers connects these encoders to opcodes on a
 * SimSensor, and each reply begins with an echo packet of the request's opcode and address. The
 * functions at namespace level invert the default linear calibration and mirror rows for a falling
 * one.
 */
#include "tools/sensor_sim/sensor_model.h"

#include <algorithm>
#include <cstring>

#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {
namespace {

void appendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    writeBigEndian32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Copies the IEEE bits and emits them most significant byte first, so 1.0 gives 3F F0 00 00 00 00
// 00 00.
void appendBigEndianDouble(std::vector<uint8_t>& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// Head records carry a 4-character tag, a text field and CR LF.
void putTagged(std::vector<uint8_t>& record, const char* tag, const std::string& text, size_t textSize) {
    // The record must hold at least textSize + 6 bytes; with textSize 16 the tag fills bytes 0-3,
    // the text 4-19, CR byte 20 and LF byte 21.
    std::memcpy(record.data(), tag, 4);
    // Longer text is cut at textSize; shorter text leaves the zeros the record was filled with.
    std::memcpy(record.data() + 4, text.data(), std::min(text.size(), textSize));
    record[4 + textSize] = 0x0D;
    record[5 + textSize] = 0x0A;
}

// The default calibration: distance units per camera row, and the distance
// at row 0.
constexpr double kRowStep = 40.0;
// Row 0 reads 20000 and row 100 reads 24000.
constexpr double kDistanceAtRowZero = 20000.0;

}  // namespace

SensorModel::SensorModel()
    : calibration_(kCalibrationColumns),
      parameterBlocks_(kParameterBlocks, std::vector<int32_t>(kParameterValues)),
      shape_(kSmallBlock, 0),
      storedShape_(kSmallBlock, 0) {
    // Distance grows linearly with the camera row, the same in every column.
    for (auto& column : calibration_) {
        // There are 10 coefficients, highest power first, so index 8 is the linear term and index
        // 9 the constant.
        column.fill(0.0);
        column[8] = kRowStep;
        column[9] = kDistanceAtRowZero;
    }
    for (int block = 0; block < kParameterBlocks; ++block)
        for (int i = 0; i < kParameterValues; ++i) parameterBlocks_[block][i] = block * 1000 + i;
    // The default words are 0, 3, 6, ..., 93.
    for (uint32_t i = 0; i < 32; ++i) settingsWords_.push_back(i * 3);
    measured_ = {1000, -2000, 3000, 0};
}

void SensorModel::setHead(const HeadPreset& head) {
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = head;
}

HeadPreset SensorModel::head() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_;
}

void SensorModel::setCalibrationColumn(int column, const std::array<double, kCoefficients>& coefficients) {
    std::lock_guard<std::mutex> lock(mutex_);
    // at() throws std::out_of_range for a column outside 0..2047.
    calibration_.at(static_cast<size_t>(column)) = coefficients;
}

std::array<double, SensorModel::kCoefficients> SensorModel::calibrationColumn(int column) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calibration_.at(static_cast<size_t>(column));
}

double SensorModel::distanceAt(int column, double row) const {
    std::lock_guard<std::mutex> lock(mutex_);
    double distance = 0.0;
    // Horner's rule, highest power first: with the default column, row 100 gives 40 * 100 + 20000
    // = 24000.
    for (double coefficient : calibration_.at(static_cast<size_t>(column))) distance = distance * row + coefficient;
    return distance;
}

void SensorModel::setFallingCalibration(int cameraRows) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded so that mirroredPeakRow can flip scene rows for this head.
    mirroredRows_ = cameraRows;
    for (auto& column : calibration_) {
        column.fill(0.0);
        column[8] = -kRowStep;
        // The distance at row r is 20000 + 40 (cameraRows - r): with 1024 rows, row 0 reads 60960
        // and row 1024 reads 20000.
        column[9] = kDistanceAtRowZero + kRowStep * cameraRows;
    }
}

int SensorModel::mirroredRows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mirroredRows_;
}

// Inverts the default rising line: 24000 gives row 100, and distances below 20000 give negative
// rows.
double risingCalibrationRow(double distance) { return (distance - kDistanceAtRowZero) / kRowStep; }

double mirroredPeakRow(double sceneRow, int mirroredRows) {
    // With 1024 rows, scene row 100 becomes 924, where the falling calibration reads 20000 + 40 *
    // 100 = 24000, the same distance the rising one reads at row 100.
    return mirroredRows > 0 && sceneRow > 0.0 ? mirroredRows - sceneRow : sceneRow;
}

void SensorModel::overrideCalibrationStream(std::optional<std::vector<uint8_t>> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Passing std::nullopt brings back the encoded stream.
    calibrationOverride_ = std::move(bytes);
}

void SensorModel::setParameterBlock(int block, const std::vector<int32_t>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& target = parameterBlocks_.at(static_cast<size_t>(block));
    // Zeroing first leaves the tail of a short list at 0; values past 128 are dropped.
    std::fill(target.begin(), target.end(), 0);
    std::copy_n(values.begin(), std::min(values.size(), target.size()), target.begin());
}

void SensorModel::setSettingsWords(const std::vector<uint32_t>& words) {
    std::lock_guard<std::mutex> lock(mutex_);
    settingsWords_ = words;
}

std::vector<uint32_t> SensorModel::settingsWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingsWords_;
}

void SensorModel::setMeasuredValues(const std::vector<int32_t>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    measured_ = values;
}

void SensorModel::overrideMeasuredReply(std::optional<std::vector<uint8_t>> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    measuredOverride_ = std::move(bytes);
}

std::vector<uint8_t> SensorModel::shapeBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shape_;
}

std::vector<uint8_t> SensorModel::storedShapeBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storedShape_;
}

std::vector<uint8_t> SensorModel::calibrationStream() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An override is sent as it is, whatever its length.
    if (calibrationOverride_) return *calibrationOverride_;
    std::vector<uint8_t> out;
    // 2048 columns * 10 coefficients * 8 bytes = 163840 bytes.
    out.reserve(size_t(kCalibrationColumns) * kCoefficients * 8);
    // Column-major: all 2048 first coefficients, then all second ones, ...
    for (int j = 0; j < kCoefficients; ++j)
        for (int c = 0; c < kCalibrationColumns; ++c) appendBigEndianDouble(out, calibration_[c][j]);
    return out;
}

std::vector<uint8_t> SensorModel::parameterHalf(uint32_t requestValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each block takes two request values: value 5 gives block 2, second half (values 64 to 127);
    // values from 32 up wrap around through the 16 blocks.
    const size_t block = (requestValue / 2) % kParameterBlocks;
    const size_t first = (requestValue % 2) * (kParameterValues / 2);
    std::vector<uint8_t> out;
    // 64 values of 4 bytes each make 256 bytes per half.
    for (size_t i = 0; i < kParameterValues / 2; ++i)
        appendBigEndian32(out, static_cast<uint32_t>(parameterBlocks_[block][first + i]));
    return out;
}

std::vector<uint8_t> SensorModel::headRecord(uint8_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unknown opcodes get these 256 zero bytes.
    std::vector<uint8_t> record(kSmallBlock, 0);
    switch (opcode) {
    case 176:
        putTagged(record, "ZP-H", head_.model, 16);
        break;
    case 182:
        putTagged(record, "ZP-H", head_.headSerial, 16);
        break;
    case 184:
        putTagged(record, "ZP-C", head_.controllerSerial, 16);
        break;
    case 183:
        // The optics doubles travel in the host's (little-endian) byte order.
        std::memcpy(record.data(), "ZP-H", 4);
        // Five doubles fill bytes 4 to 43, which puts CR and LF at bytes 44 and 45.
        std::memcpy(record.data() + 4, head_.optics.data(), sizeof(double) * head_.optics.size());
        record[44] = 0x0D;
        record[45] = 0x0A;
        break;
    default:
        break;
    }
    return record;
}

void SensorModel::setSettingsRegisters(const std::vector<uint32_t>& addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    settingsRegisters_ = addresses;
}

std::vector<uint32_t> SensorModel::settingsRegisters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingsRegisters_;
}

std::vector<uint8_t> SensorModel::settingsReply() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    for (uint32_t word : settingsWords_) appendBigEndian32(out, word);
    return out;
}

std::vector<uint8_t> SensorModel::measuredReply() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (measuredOverride_) return *measuredOverride_;
    std::vector<uint8_t> out;
    // Negative values go out in two's complement: -2000 becomes FF FF F8 30.
    for (int32_t value : measured_) appendBigEndian32(out, static_cast<uint32_t>(value));
    return out;
}

std::vector<uint8_t> SensorModel::memoryBlock(uint32_t address) const {
    // No lock is taken, because the bytes come only from the static memoryByte: byte i is (address
    // + i) * 7 + 3 modulo 256, so address 0 starts 3, 10, 17.
    std::vector<uint8_t> out(kSmallBlock);
    for (size_t i = 0; i < out.size(); ++i) out[i] = memoryByte(address + static_cast<uint32_t>(i));
    return out;
}

void SensorModel::loadShapeBlock(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    shape_ = bytes;
    // Pads a short payload with zeros and cuts a long one, so the block stays 256 bytes.
    shape_.resize(kSmallBlock, 0);
}

void SensorModel::setShapeStoreFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    shapeStoreFails_ = fails;
}

bool SensorModel::shapeStoreFails() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shapeStoreFails_;
}

void SensorModel::storeShapeBlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies whatever was loaded last; loading alone leaves the stored block unchanged.
    storedShape_ = shape_;
}

void SensorModel::takeSettingsBlock(const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    settingsWords_.clear();
    // Only whole 4-byte words count: a 10-byte payload gives two words, and an empty payload
    // leaves the list empty.
    for (size_t at = 0; at + 4 <= payload.size(); at += 4) settingsWords_.push_back(readBigEndian32(&payload[at]));
}

void installBlockHandlers(SimSensor& sensor) {
    // Takes a payload function (a captureless lambda converted to a function pointer) and makes a
    // handler that writes the echo packet and the payload as one reply.
    auto withEcho = [](std::vector<uint8_t> (*body)(SimSensor&, const Request&)) {
        return [body](SimSensor& s, const Request& request, ReplyWriter& reply) {
            // The echo packet carries the request's opcode and address, with 0 as its last field.
            std::vector<uint8_t> out = encodePacket(request.opcode, request.address, 0);
            std::vector<uint8_t> payload = body(s, request);
            out.insert(out.end(), payload.begin(), payload.end());
            reply.write(out);
        };
    };

    sensor.registerOpcodeHandler(177, withEcho([](SimSensor& s, const Request&) { return s.model().calibrationStream(); }));
    sensor.registerOpcodeHandler(
        172, withEcho([](SimSensor& s, const Request& r) { return s.model().parameterHalf(r.value); }));
    for (uint8_t opcode : {176, 182, 183, 184})
        sensor.registerOpcodeHandler(
            opcode, withEcho([](SimSensor& s, const Request& r) { return s.model().headRecord(r.opcode); }));
    sensor.registerOpcodeHandler(
        165, withEcho([](SimSensor& s, const Request& r) { return s.model().memoryBlock(r.value); }));
    sensor.registerOpcodeHandler(190, withEcho([](SimSensor& s, const Request&) { return s.model().measuredReply(); }));

    // Shape block: read (lo 256, hi 0), load with payload (hi 1, lo 256), or
    // another kind k in the high half (3 stores the loaded block permanently).
    sensor.registerOpcodeHandler(
        178,
        [](SimSensor& s, const Request& r, ReplyWriter& reply) {
            std::vector<uint8_t> out = encodePacket(r.opcode, r.address, 0);
            // hi 0 appends the current shape block; hi values other than 0, 1 and 3 get only the
            // echo.
            if (r.hi() == 0) {
                std::vector<uint8_t> block = s.model().shapeBlock();
                out.insert(out.end(), block.begin(), block.end());
            } else if (r.hi() == 1) {
                // The payload length comes from the size function below (lo bytes), and
                // loadShapeBlock then pads or cuts it to 256.
                s.model().loadShapeBlock(r.payload);
            } else if (r.hi() == 3) {
                if (s.model().shapeStoreFails()) {
                    // A refused store replies with address + 1 and the request value, followed by
                    // the text END CR LF, and returns before the normal echo; nothing is stored.
                    reply.write(encodePacket(r.opcode, r.address + 1, r.value));
                    reply.write(std::string("END\r\n"));
                    return;
                }
                s.model().storeShapeBlock();
            }
            reply.write(out);
        },
        [](const Request& r) { return r.hi() == 1 ? size_t(r.lo()) : size_t(0); });

    // Settings block: read (address 0) or write (hi 2, lo = byte count).
    sensor.registerOpcodeHandler(
        185,
        [](SimSensor& s, const Request& r, ReplyWriter& reply) {
            std::vector<uint8_t> out = encodePacket(r.opcode, r.address, 0);
            const std::vector<uint32_t> list = s.model().settingsRegisters();
            if (r.hi() == 2 && list.empty()) {
                // With no list, the payload replaces the free settings words.
                s.model().takeSettingsBlock(r.payload);
            } else if (r.hi() == 2) {
                // The words fill the listed registers in turn; extra words are dropped.
                for (size_t i = 0; i < list.size() && 4 * i + 4 <= r.payload.size(); ++i)
                    s.setReg(list[i], readBigEndian32(&r.payload[4 * i]));
            } else if (list.empty()) {
                std::vector<uint8_t> words = s.model().settingsReply();
                out.insert(out.end(), words.begin(), words.end());
            } else {
                // With a list, the reply carries the current register values in list order, each
                // as 4 big-endian bytes.
                for (uint32_t address : list) appendBigEndian32(out, s.reg(address));
            }
            // A write is answered with the echo alone.
            reply.write(out);
        },
        [](const Request& r) { return r.hi() == 2 ? size_t(r.lo()) : size_t(0); });
}

}  // namespace sensor_sim
