/*
 * Reads the game's catalogs into records and answers lookups on them by id or by position.
 * Vehicles come from XML; tracks, pro tracks, rewards and skins come from JSON objects with one
 * member per record. Each load method passes its path and parser to loadCatalog, which reads the
 * bytes and calls the parser; failures go through problem, which logs them, stores the line and
 * returns false. The parsers append to the member lists, so clear has to run before a reload or
 * the records double. Lookups return pointers into those lists, which end with clear or
 * destruction.
 */
#include "game/data/cGameData.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cJson.h"
#include "engine/core/cLogger.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{

// Returned by reference when a mesh index is out of range, so it has to outlive the call.
const std::string kEmpty;

// The bytes of a game file; false when it is missing.
bool readGameFile(const char* path, std::vector<char>& bytes)
{
    bytes.clear();
    Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton;
    if (!files || !path)
        return false;
    Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(path);
    if (!file->isLoaded())
        return false;
    const char* data = reinterpret_cast<const char*>(file->getData());
    // An existing file without bytes still returns true with an empty vector, so the parser
    // reports it as empty and not as missing.
    if (data && file->getSize() > 0)
        bytes.assign(data, data + file->getSize());
    return true;
}

// atoi without its undefined overflow: leading integer text, saturated to 32 bits.
int32_t toInt(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    // Parsing stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0.
    // strtoll itself saturates at 64 bits, and the clamp then narrows, so "3000000000" becomes
    // 2147483647.
    long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A float truncated toward zero, saturated to 32 bits (NaN reads as 0).
int32_t truncateToInt(double value)
{
    // NaN is the one value unequal to itself. It has to leave here because the clamp would let it
    // through, and casting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // Clamping before the cast keeps the conversion defined: -2.7 gives -2 and 1e12 gives
    // 2147483647.
    return int32_t(std::clamp<double>(std::trunc(value), INT32_MIN, INT32_MAX));
}

// Objects, arrays and JSON null are no scalars, so jsonText turns them into an empty string.
bool isScalar(const Tesk::sJsonNode* node)
{
    return node && (node->type == Tesk::sJsonNode::kString || node->type == Tesk::sJsonNode::kInt ||
                    node->type == Tesk::sJsonNode::kFloat || node->type == Tesk::sJsonNode::kBool);
}

// The integer of a node: text of strings and integers, floats truncated, 0 for anything else.
int32_t jsonGetInt(const Tesk::sJsonNode* node)
{
    if (!node || !node->value)
        return 0;
    if (node->type == Tesk::sJsonNode::kString || node->type == Tesk::sJsonNode::kInt)
        return toInt(node->value);
    // Floats cannot go through toInt, which would stop at the first non-digit and read 1e3 as 1
    // instead of 1000.
    if (node->type == Tesk::sJsonNode::kFloat)
        return truncateToInt(std::atof(node->value));
    return 0;
}

// The number of a string, integer or float node; 0 for anything else.
float jsonGetFloat(const Tesk::sJsonNode* node)
{
    if (!node || !node->value)
        return 0.0f;
    if (node->type == Tesk::sJsonNode::kString || node->type == Tesk::sJsonNode::kInt ||
        node->type == Tesk::sJsonNode::kFloat)
        return float(std::atof(node->value));
    return 0.0f;
}

std::string jsonText(const Tesk::sJsonNode* node)
{
    return isScalar(node) && node->value ? std::string(node->value) : std::string();
}

int32_t memberInt(const Tesk::sJsonNode* record, const char* name)
{
    // A member that is absent comes back as null and reads as 0, so callers that must tell absent
    // from 0 look the child up themselves.
    return jsonGetInt(record->findChild(name));
}

std::string memberText(const Tesk::sJsonNode* record, const char* name)
{
    return jsonText(record->findChild(name));
}

// Parses a JSON catalog and calls `read` for every member of its root object, in file order. An
// empty text, a syntax error, a root that is no object or one without members reads nothing and
// says what is wrong in `problem`.
template <class Read> bool forEachRecord(const char* text, size_t length, std::string& problem, Read read)
{
    if (!text || length == 0)
    {
        problem = "empty";
        return false;
    }
    // The parser ends the text at its last byte: a copy with a NUL after it keeps every character.
    std::vector<char> copy(text, text + length);
    copy.push_back('\0');
    Tesk::cJsonAllocator allocator;
    allocator.init(1024);
    const char* error = nullptr;
    int line = 0;
    // The tree is built from the local copy and the local allocator, both gone when this function
    // returns. The callback therefore has to copy whatever it keeps, as the parsers do by building
    // strings and numbers.
    const Tesk::sJsonNode* root = Tesk::parseJson(copy.data(), copy.size(), nullptr, &error, &line, allocator);
    if (!root)
    {
        problem = error ? "not JSON (line " + std::to_string(line) + ": " + error + ")" : "empty";
        return false;
    }
    if (root->type != Tesk::sJsonNode::kObject || !root->firstChild)
    {
        problem = "no records (the file is not a JSON object of records)";
        return false;
    }
    // Counts members from 0 in file order, whatever their names are; only the reward parser uses
    // it.
    int32_t index = 0;
    for (const Tesk::sJsonNode* member = root->firstChild; member; member = member->next)
        read(*member, index++);
    return true;
}

// pugixml returns an empty node for a missing child, and attributes of an empty node read as 0.
// That is why readTuning can pass children on without testing them.
void readPair(const pugi::xml_node& node, sTuningPair& pair)
{
    pair.start = node.attribute("start").as_float();
    pair.end = node.attribute("end").as_float();
}

void readGroup(const pugi::xml_node& node, sTuningGroup& group)
{
    group.levels = node.attribute("levels").as_int();
    group.price = node.attribute("price").as_int();
    group.pricemod = node.attribute("pricemod").as_float();
}

// With a TUNING element every value comes from it; whatever it lacks is 0.
void readTuning(const pugi::xml_node& tuning, sVehicleInfo& info, const char* vehicleName)
{
    pugi::xml_node engine = tuning.child("ENGINE");
    readGroup(engine, info.engine);
    readPair(engine.child("FUEL"), info.engine.fuel);
    readPair(engine.child("TORQUE"), info.engine.torque);

    pugi::xml_node drivetrain = tuning.child("DRIVETRAIN");
    readGroup(drivetrain, info.drivetrain);
    int wheel = 0;
    for (pugi::xml_node ratio = drivetrain.child("DRIVERATIO"); ratio; ratio = ratio.next_sibling("DRIVERATIO"))
    {
        // A vehicle definition has at most this many wheels; further ratios have no wheel to drive.
        if (wheel == sDrivetrainTuning::kMaxWheels)
        {
            Tesk::logMessage(Tesk::kLogWarning, "Vehicle %s: DRIVERATIO beyond wheel %d ignored", vehicleName,
                             sDrivetrainTuning::kMaxWheels);
            break;
        }
        // Ratios belong to wheels by order of appearance: the first DRIVERATIO fills slot 0, the
        // second slot 1. Reordering the elements moves the values to other wheels.
        info.drivetrain.driveRatioStart[wheel] = ratio.attribute("start").as_float();
        info.drivetrain.driveRatioEnd[wheel] = ratio.attribute("end").as_float();
        ++wheel;
    }
    readPair(drivetrain.child("FRICTION"), info.drivetrain.friction);

    pugi::xml_node suspension = tuning.child("SUSPENSION");
    readGroup(suspension, info.suspension);
    readPair(suspension.child("YPOS"), info.suspension.ypos);
    readPair(suspension.child("STIFFNESS"), info.suspension.stiffness);
    readPair(suspension.child("COMPRESSION"), info.suspension.compression);
    readPair(suspension.child("RELAXATION"), info.suspension.relaxation);
    readPair(suspension.child("LENGTH"), info.suspension.length);

    pugi::xml_node chassis = tuning.child("CHASSIS");
    readGroup(chassis, info.chassis);
    // The boost pair comes from start and end on the CHASSIS element itself, unlike the other
    // pairs, which have child elements.
    readPair(chassis, info.chassis.boost);
    readPair(chassis.child("DURABILITY"), info.chassis.durability);
}

// The first record with the id, in file order.
template <class T> const T* findById(const std::vector<std::unique_ptr<T>>& records, int32_t id)
{
    // When two records share an id, the later one cannot be found here, though the methods that
    // take an index still reach it.
    for (const auto& record : records)
        if (record->id == id)
            return record.get();
    return nullptr;
}

template <class T> const T* recordAt(const std::vector<std::unique_ptr<T>>& records, int32_t index)
{
    // The range test comes before the conversion to size_t, so a negative index gives null instead
    // of a huge offset.
    return index >= 0 && index < int32_t(records.size()) ? records[size_t(index)].get() : nullptr;
}

} // namespace

const std::string& sVehicleInfo::getChassisMeshFilename(int32_t i) const
{
    return i >= 0 && i < int32_t(chassisMeshes.size()) ? chassisMeshes[size_t(i)] : kEmpty;
}

int32_t sProTrackInfo::getMedal(float time) const
{
    // A negative time earns nothing; without this test it would pass the gold limit below.
    if (time < 0.0f)
        return 0;
    // Limits are inclusive and tested from the fastest, so they must ascend. With 30, 35 and 40
    // seconds, a time of 35 returns 2, 35.1 returns 1 and 40.1 returns 0.
    if (time <= goldTime)
        return 3;
    if (time <= silverTime)
        return 2;
    if (time <= bronzeTime)
        return 1;
    return 0;
}

cGameData::cGameData()
{
    mSingleton = this;
}

cGameData::~cGameData()
{
    clear();
    mSkins.clear();
    if (mSingleton == this)
        mSingleton = nullptr;
}

// Leaves the skins and the recorded problems alone; the destructor empties the skins separately.
// Pointers obtained earlier from the vehicle, track, pro track and reward lookups dangle after
// this.
void cGameData::clear()
{
    mVehicles.clear();
    mVehicleIds.clear();
    mTracks.clear();
    mProTracks.clear();
    mRewards.clear();
}

// The member pointer selects the parser, and the path doubles as the catalog's name in problem
// lines. False means the file could not be read or its parser refused it; the reason is then in
// mProblems.
bool cGameData::loadCatalog(const char* path, bool (cGameData::*parse)(const char*, size_t, const char*))
{
    std::vector<char> text;
    if (!readGameFile(path, text))
        return problem(path, "missing");
    return (this->*parse)(text.data(), text.size(), path);
}

// Always returns false, so a caller can record the reason and fail in one return statement. A null
// name becomes empty text.
bool cGameData::problem(const char* name, const std::string& what)
{
    const std::string line = std::string(name ? name : "") + ": " + what;
    Tesk::logMessage(Tesk::kLogError, "Catalog %s", line.c_str());
    mProblems.push_back(line);
    return false;
}

bool cGameData::loadVehicles(const char* path)
{
    return loadCatalog(path, &cGameData::parseVehicles);
}

bool cGameData::parseVehicles(const char* text, size_t length, const char* name)
{
    pugi::xml_document document;
    // Empty input never reaches pugixml; a default result stands in until the next test reports
    // the catalog as empty.
    const pugi::xml_parse_result parsed =
        text && length > 0 ? document.load_buffer(text, length) : pugi::xml_parse_result();
    if (!text || length == 0)
        return problem(name, "empty");
    if (!parsed)
        return problem(name, std::string("not XML (") + parsed.description() + " at byte " +
                                 std::to_string(parsed.offset) + ")");
    pugi::xml_node root = document.child("VEHICLES");
    if (!root)
        return problem(name, "no VEHICLES element");

    // These carry over from one vehicle to the next until a vehicle names its own.
    float balanceForce = 750.0f;
    std::string physicsFile = "none";
    std::string wheelMesh = "none";
    std::string wheelPhysics = "none";

    for (pugi::xml_node vehicle = root.child("VEHICLE"); vehicle; vehicle = vehicle.next_sibling("VEHICLE"))
    {
        auto info = std::make_unique<sVehicleInfo>();
        info->name = vehicle.attribute("name").as_string();
        info->id = vehicle.attribute("id").as_int();
        info->driverPos = {vehicle.attribute("driverx").as_float(), vehicle.attribute("drivery").as_float(),
                           vehicle.attribute("driverz").as_float()};
        info->power = vehicle.attribute("power").as_int();
        // Only a vehicle that has the attribute changes the running value: after one with 900,
        // those without it also get 900, and 750 applies only until the first one that names a
        // force.
        if (pugi::xml_attribute balance = vehicle.attribute("balanceforce"))
            balanceForce = balance.as_float();
        // Absence is stored as -1 because 0 would read as an icon number.
        info->icon = vehicle.attribute("icon").as_int(-1);
        info->height = vehicle.attribute("height").as_float(1.1f);

        for (pugi::xml_node mesh = vehicle.child("CHASSIS").child("MESH"); mesh; mesh = mesh.next_sibling("MESH"))
            info->chassisMeshes.push_back(mesh.attribute("name").as_string());

        if (pugi::xml_node node = vehicle.child("WHEELMESH"))
            wheelMesh = node.attribute("name").as_string();
        // Unlike the left-hand names, this one does not carry over; the flag records that this
        // very vehicle named a mesh, even if the name is empty.
        if (pugi::xml_node node = vehicle.child("RIGHTWHEELMESH"))
        {
            info->rightWheelMesh = node.attribute("name").as_string();
            info->hasRightWheelMesh = true;
        }
        if (pugi::xml_node node = vehicle.child("PHYSICS"))
            physicsFile = node.attribute("name").as_string();
        if (pugi::xml_node node = vehicle.child("WHEELPHYSICS"))
        {
            wheelPhysics = node.attribute("name").as_string();
            // Only the file name carries over. Radius and width are set when this vehicle has the
            // element, with 0.35 and 0.2 filling in for missing attributes; otherwise the record
            // keeps its own initial values.
            info->wheelRadius = node.attribute("radius").as_float(0.35f);
            info->wheelWidth = node.attribute("width").as_float(0.2f);
        }

        // Copied after the elements have been read, so the record gets this vehicle's own values
        // where present and the carried ones elsewhere.
        info->balanceForce = balanceForce;
        info->physicsFile = physicsFile;
        info->wheelMesh = wheelMesh;
        info->wheelPhysics = wheelPhysics;
        // Assigned only when present, so a vehicle without the attribute keeps the record's
        // initial price.
        if (pugi::xml_attribute price = vehicle.attribute("price"))
            info->price = price.as_int();

        if (pugi::xml_node audio = vehicle.child("AUDIO"))
        {
            info->idleSound = audio.attribute("idle").as_string();
            info->onloadSound = audio.attribute("onload").as_string();
            info->offloadSound = audio.attribute("offload").as_string();
            info->brakeOnSound = audio.attribute("brakeon").as_string();
            info->brakeOffSound = audio.attribute("brakeoff").as_string();
        }
        if (pugi::xml_node pos = vehicle.child("ENGINEPOS"))
            info->enginePos = {pos.attribute("x").as_float(), pos.attribute("y").as_float(),
                               pos.attribute("z").as_float()};
        if (pugi::xml_node ghost = vehicle.child("GHOST"))
        {
            info->ghostName = ghost.attribute("name").as_string();
            info->ghostIndicator = ghost.attribute("indicator").as_string();
        }
        // A car needs a body to show and its upgrade values: without TUNING every value would be
        // 0 and the car would arrive wrecked. Such records are refused (names carried over stay).
        pugi::xml_node tuning = vehicle.child("TUNING");
        if (info->chassisMeshes.empty() || !tuning)
        {
            Tesk::logMessage(Tesk::kLogWarning, "Vehicle %s refused: no %s", info->name.c_str(),
                             tuning ? "chassis mesh" : "TUNING");
            // The refused record is freed here and the loop goes on. One bad vehicle costs a
            // warning, and the catalog as a whole fails only when no vehicle is left.
            continue;
        }
        readTuning(tuning, *info, info->name.c_str());
        // The id list runs parallel to mVehicles, entry for entry. It has to be filled before the
        // move below, which leaves info null.
        mVehicleIds.push_back(info->id);
        mVehicles.push_back(std::move(info));
    }
    if (mVehicles.empty())
        return problem(name, "no vehicle with a chassis mesh and TUNING");
    return true;
}

bool cGameData::loadTracks(const char* path)
{
    return loadCatalog(path, &cGameData::parseTracks);
}

bool cGameData::parseTracks(const char* text, size_t length, const char* name)
{
    // The callback runs once per record and refuses none: a missing text member becomes empty and
    // a missing number 0.
    return parseRecords(text, length, name, [this](const Tesk::sJsonNode& member, int32_t) {
        auto track = std::make_unique<sTrackInfo>();
        track->levelFile = memberText(&member, "LevelFile");
        track->name = memberText(&member, "name");
        track->iconFile = memberText(&member, "IconFile");
        track->theme = memberText(&member, "Theme");
        // The id is the record's key in the file, so "7": {...} becomes track 7; a key that does
        // not start with a number becomes 0.
        track->id = toInt(member.name);
        track->price = memberInt(&member, "price");
        track->length = memberInt(&member, "Length");
        mTracks.push_back(std::move(track));
    });
}

bool cGameData::loadProTracks(const char* path)
{
    return loadCatalog(path, &cGameData::parseProTracks);
}

bool cGameData::parseProTracks(const char* text, size_t length, const char* name)
{
    return parseRecords(text, length, name, [this](const Tesk::sJsonNode& member, int32_t) {
        auto track = std::make_unique<sProTrackInfo>();
        track->levelFile = memberText(&member, "LevelFile");
        track->name = memberText(&member, "name");
        track->iconFile = memberText(&member, "IconFile");
        track->theme = memberText(&member, "Theme");
        // Fastest first: gold, silver, bronze.
        float times[3] = {};
        // Entries are taken by position. A list of 30 and 35 gives gold 30, silver 35 and bronze
        // 0, and a fourth entry is ignored. The order matters because getMedal tests the limits in
        // this sequence without sorting them.
        if (const Tesk::sJsonNode* list = member.findChild("times"))
        {
            int i = 0;
            for (const Tesk::sJsonNode* element = list->firstChild; element && i < 3; element = element->next)
                times[i++] = jsonGetFloat(element);
        }
        track->goldTime = times[0];
        track->silverTime = times[1];
        track->bronzeTime = times[2];
        track->id = toInt(member.name);
        const Tesk::sJsonNode* bonus = member.findChild("BonusCar");
        // jsonGetInt would read an absent member as 0, the same as a car with id 0, so absence is
        // stored as -1.
        track->bonusCar = bonus ? jsonGetInt(bonus) : -1;
        mProTracks.push_back(std::move(track));
    });
}

bool cGameData::loadRewards(const char* path)
{
    return loadCatalog(path, &cGameData::parseRewards);
}

bool cGameData::parseRewards(const char* text, size_t length, const char* name)
{
    return parseRecords(text, length, name, [this](const Tesk::sJsonNode& member, int32_t index) {
        auto reward = std::make_unique<sRewardInfo>();
        // Counts within this catalog, so it matches the position getReward uses only if mRewards
        // was empty before the parse.
        reward->index = index;
        reward->icon = memberInt(&member, "icon");
        if (const Tesk::sJsonNode* name = member.findChild("name"))
            reward->name = jsonText(name);
        reward->description = memberText(&member, "description");

        if (const Tesk::sJsonNode* positions = member.findChild("particle_pos"))
        {
            for (const Tesk::sJsonNode* inner = positions->firstChild; inner; inner = inner->next)
            {
                // Each position is a list of its own; plain numbers and empty lists are skipped.
                // [[1, 2, 3], [4, 5]] gives (1, 2, 3) and (4, 5, 0), since missing coordinates
                // stay 0.
                if (!inner->firstChild)
                    continue;
                float xyz[3] = {};
                int i = 0;
                for (const Tesk::sJsonNode* e = inner->firstChild; e && i < 3; e = e->next)
                    xyz[i++] = jsonGetFloat(e);
                reward->addParticlePos(xyz[0], xyz[1], xyz[2]);
            }
        }

        // The first of these members present decides the kind of reward.
        if (const Tesk::sJsonNode* living = member.findChild("add_living"))
        {
            reward->type = eRewardType::Animals;
            const Tesk::sJsonNode* animals = member.findChild("animals");
            // The amount comes from the separate "animals" member and is 1 without it; the value
            // of "add_living" goes into the action instead.
            reward->amount = animals ? jsonGetInt(animals) : 1;
            // Actions carry text, so the number is read and written back, which normalises it: 3.0
            // and "3" both become "3".
            reward->addAction(eRewardActionType::AddAnimals, std::to_string(jsonGetInt(living)));
        }
        else if (const Tesk::sJsonNode* coins = member.findChild("add_coin"))
        {
            // Coins and craftium add no action here; type and amount say it all.
            reward->type = eRewardType::Coins;
            reward->amount = jsonGetInt(coins);
        }
        else if (const Tesk::sJsonNode* craftium = member.findChild("add_craftium"))
        {
            reward->type = eRewardType::Craftium;
            reward->amount = jsonGetInt(craftium);
        }
        else if (const Tesk::sJsonNode* car = member.findChild("add_car"))
        {
            reward->type = eRewardType::Car;
            reward->amount = 1;
            reward->addAction(eRewardActionType::AddCar, jsonText(car));
        }
        else if (const Tesk::sJsonNode* skins = member.findChild("add_skin"))
        {
            reward->type = eRewardType::Skins;
            int32_t count = 0;
            // The count follows the array: [3, 7] gives two actions, "3" and "7", and an amount of
            // 2. Any value that is not an array gives no action and an amount of 0.
            if (skins->type == Tesk::sJsonNode::kArray)
                for (const Tesk::sJsonNode* e = skins->firstChild; e; e = e->next, ++count)
                    reward->addAction(eRewardActionType::AddSkin, std::to_string(jsonGetInt(e)));
            reward->amount = count;
        }
        else if (member.findChild("add_garage"))
        {
            // Presence alone decides for the garage and the pro tracks. The member's value is not
            // read, and the amount keeps its initial value.
            reward->type = eRewardType::Garage;
        }
        else if (member.findChild("add_protrack"))
        {
            reward->type = eRewardType::ProTracks;
        }

        // These lists are read for every kind of reward, outside the chain above, and their
        // actions come after any that the chain added. The table's order is the order of the
        // actions: meshes added, meshes removed, then the same for animated ones, with the
        // lightmap last. Moving a row changes that sequence.
        const struct
        {
            const char* member;
            int32_t action;
        } lists[] = {{"add_meshes", eRewardActionType::AddMesh},
                     {"rem_meshes", eRewardActionType::RemoveMesh},
                     {"add_animated_meshes", eRewardActionType::AddAnimatedMesh},
                     {"rem_animated_meshes", eRewardActionType::RemoveAnimatedMesh}};
        for (const auto& list : lists)
            if (const Tesk::sJsonNode* node = member.findChild(list.member))
                if (node->type == Tesk::sJsonNode::kArray)
                    for (const Tesk::sJsonNode* e = node->firstChild; e; e = e->next)
                        reward->addAction(list.action, jsonText(e));
        if (const Tesk::sJsonNode* lightmap = member.findChild("set_lightmap"))
            reward->addAction(eRewardActionType::SetLightmap, jsonText(lightmap));
        mRewards.push_back(std::move(reward));
    });
}

bool cGameData::loadSkins(const char* path)
{
    return loadCatalog(path, &cGameData::parseSkins);
}

bool cGameData::parseSkins(const char* text, size_t length, const char* name)
{
    return parseRecords(text, length, name, [this](const Tesk::sJsonNode& member, int32_t) {
        // A skin record is a plain value and not an object: "12": "red" gives id 12 with the text
        // "red". An object or array as the value leaves the text empty.
        mSkins.push_back({toInt(member.name), jsonText(&member)});
    });
}

// The callback's type differs per parser, so this template is defined here beside its users.
// problem runs only when forEachRecord has returned false, and by then the text in what is filled
// in.
template <class Read> bool cGameData::parseRecords(const char* text, size_t length, const char* name, Read read)
{
    std::string what;
    return forEachRecord(text, length, what, read) || problem(name, what);
}

const sVehicleInfo* cGameData::getVehicle(int32_t id) const
{
    return findById(mVehicles, id);
}

const sTrackInfo* cGameData::getTrack(int32_t id) const
{
    return findById(mTracks, id);
}

const sProTrackInfo* cGameData::getProTrack(int32_t id) const
{
    return findById(mProTracks, id);
}

// Replaces the whole list with copies, so the caller's vector can go away afterwards, while
// pointers from earlier getReward calls become invalid.
void cGameData::setRewards(const std::vector<sRewardInfo>& rewards)
{
    mRewards.clear();
    for (const sRewardInfo& reward : rewards)
    {
        mRewards.push_back(std::make_unique<sRewardInfo>(reward));
        // Overwrites the copied index with the new position, so that getReward(i)->index equals i
        // whatever the source records held.
        mRewards.back()->index = int32_t(mRewards.size()) - 1;
    }
}

const sRewardInfo* cGameData::getReward(int32_t index) const
{
    return recordAt(mRewards, index);
}

const sSkinInfo* cGameData::getSkin(int32_t index) const
{
    // Logs an error for a bad index, which the lookups built on recordAt do not do; probing for
    // the end of the list here would fill the log.
    if (index < 0 || index >= int32_t(mSkins.size()))
    {
        Tesk::logMessage(Tesk::kLogError, "getSkin: index %d outside the %d skins", index, int(mSkins.size()));
        return nullptr;
    }
    // Points at the element inside mSkins, which holds values and not owning pointers, so do not
    // keep it across another loadSkins.
    return &mSkins[size_t(index)];
}

int32_t cGameData::getMaxSkinId() const
{
    // Starting at 0 makes an empty catalog return 0, and negative ids never lower the result.
    int32_t largest = 0;
    for (const sSkinInfo& skin : mSkins)
        largest = std::max(largest, skin.id);
    return largest;
}

bool cGameData::isSpecialVehicle(int32_t id)
{
    // Decided by the id range alone, both ends included; the catalog is not consulted, so an id in
    // the range counts even without a record.
    return id >= 9 && id <= 13;
}

// The price grows with n: 500, 2500, 6500, 14500 and 30500 for n from 0 to 4, then 50000 from 5
// on, where the formula would give 62500. Returning early also keeps the arithmetic within 32
// bits, which the product would exceed from n = 21. A negative n costs the same as 0.
int32_t cGameData::getCarSlotPrice(int32_t n)
{
    // 2^n x 2000 - 1500 reaches the cap at n = 5; larger n never lowers it.
    if (n >= 5)
        return 50000;
    if (n < 0)
        n = 0;
    return std::min((int32_t(1) << n) * 2000 - 1500, 50000);
}

// The index is the position among the accepted vehicles in file order and has nothing to do with
// the id. Refused vehicles leave no gap, so counting up from 0 until null visits each one.
const sVehicleInfo* cGameData::getVehicleAt(int32_t index) const
{
    return recordAt(mVehicles, index);
}

const sTrackInfo* cGameData::getTrackAt(int32_t index) const
{
    return recordAt(mTracks, index);
}

const sProTrackInfo* cGameData::getProTrackAt(int32_t index) const
{
    return recordAt(mProTracks, index);
}
