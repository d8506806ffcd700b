// wbiohost: the biometric service stand-in on the command line, over a
// simulated sensor whose chip is kept in a state file between commands.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "command_options.h"
#include "commands.h"
#include "finger_words.h"
#include "program_paths.h"
#include "reporter.h"
#include "session.h"
#include "state_settings.h"
#include "system_folders.h"

namespace {

using wbiohost::CommandOptions;
using wbiohost::Reporter;
using Command = std::function<int(const CommandOptions&, Reporter&)>;

constexpr char kFooter[] =
    "\nA finger is presented to the simulated sensor by the command itself: by default\n"
    "the signature of --user and --finger, or --finger-signature N, or --unknown.\n"
    "Exit status: 0 success, 1 a biometric refusal (no match, unknown identity,\n"
    "duplicate enrollment), 2 an error. The state folder holds the device state\n"
    "file (device.state), the template database (templates.db) and the adapters'\n"
    "logs (programdata/Velmora/WBDI), the newest 100 files per adapter unless\n"
    "'wbiohost log --keep N' (saved in settings.json) says otherwise; a command\n"
    "that needs the device and finds none creates one with the defaults and says so.";

struct Parser {
    CLI::App app{"wbiohost: the biometric service stand-in over a simulated match-on-chip sensor",
                 "wbiohost"};
    CommandOptions options;
    Command command;
    uint32_t fingerSignatureValue = 0;
    CLI::Option* fingerSignature = nullptr;
    CLI::Option* stateFolder = nullptr;
    CLI::App* power = nullptr;
    CLI::App* firmware = nullptr;

    // A command that runs `run` when it is the one given.
    CLI::App* Leaf(CLI::App* parent, const std::string& name, const std::string& what,
                   Command run) {
        // The parent decides the path on the command line: under `app` the command is "list",
        // under `chip` it is "chip list".
        CLI::App* sub = parent->add_subcommand(name, what);
        // The callback only remembers the command and does not run it. It fires inside parse(), so
        // running the command there would mix its exceptions with parse errors and would skip the
        // checks main makes afterwards.
        sub->callback([this, run] { command = run; });
        return sub;
    }

    // A destructive command asks on a terminal; --yes goes on without asking.
    void AddYes(CLI::App* sub) {
        sub->add_flag("--yes", options.yes,
                      "go on without asking (needed where there is no terminal to ask on)");
    }

    // Required options are checked by the commands, after CLI11 has named any
    // word it does not know (it would report the missing option first).
    void AddUser(CLI::App* sub) {
        // The text is stored as it comes; its form is not checked here.
        sub->add_option("--user", options.user, "account SID, e.g. S-1-5-21-1-2-3-1001");
    }

    // A number (decimal, whatever its leading zeros) or a finger's name: read
    // as text, since the parser would take a leading 0 for octal.
    CLI::Option* AddFinger(CLI::App* sub) {
        return sub
            ->add_option_function<std::string>(
                "--finger",
                [this](const std::string& text) {
                    const std::optional<unsigned> finger = wbiohost::FingerOfWord(text);
                    if (!finger) {
                        throw CLI::ValidationError(
                            "--finger", "'" + text +
                                            "' is not a finger: a number from 1 to 10 or a "
                                            "name (" +
                                            wbiohost::FingerWordList() + ")");
                    }
                    options.finger = *finger;
                },
                "finger (WBF sub-factor): 1 to 10, or its name (see below)")
            ->type_name("FINGER");
    }

    Parser() {
        app.footer(kFooter);
        app.set_version_flag("--version", std::string("wbiohost ") + WBIOHOST_VERSION);
        // A missing command is reported after parsing, so that an unknown word
        // is named ("not expected: frob") rather than hidden behind it.
        app.require_subcommand(0, 1);
        app.fallthrough();
        stateFolder =
            app.add_option("--state-dir", options.stateFolder,
                           "folder of the device state, the database and the logs (default "
                           "$XDG_DATA_HOME/wbiohost or ~/.local/share/wbiohost)");
        // The range is said in words: CLI11's own "UINT:INT in [0 - 86400]" reads as noise.
        app.add_option("--wait", options.waitSeconds,
                       "seconds to wait for another command using the state folder, 0 (do not "
                       "wait) to 86400 (a day); default " +
                           std::to_string(wbiohost::kDefaultWaitSeconds))
            ->type_name("SECONDS")
            ->check(CLI::Range(0, 86400).description(""));
        app.add_option("--lib-dir", options.libraryFolder,
                       "folder of the three adapter libraries (default <bin>/../lib)");
        app.add_option("--database", options.databasePath,
                       "template database file (default <state>/templates.db)");
        app.add_option("--database-id", options.databaseId, "database id, a GUID");
        app.add_flag("--json", options.json, "one JSON object per result, for scripts");
        app.add_flag("--debug", options.debug,
                     "copy the adapters' diagnostic lines to stderr as they are written");
        fingerSignature =
            app.add_option("--finger-signature", fingerSignatureValue,
                           "present this finger signature instead of the one of --user/--finger");
        app.add_flag("--unknown", options.unknownFinger, "present a finger nobody enrolled");
        app.add_flag("--bad-capture", options.badCapture,
                     "the first capture is a bad one; the finger is asked for again");

        CLI::App* enroll = Leaf(&app, "enroll", "enroll a finger of a user", wbiohost::RunEnroll);
        AddUser(enroll);
        AddFinger(enroll);
        enroll->add_flag("--authenticated", options.authenticated,
                         "authenticated enrollment: the chip's nonce, a secure identity");

        CLI::App* identify =
            Leaf(&app, "identify", "identify the finger on the sensor", wbiohost::RunIdentify);
        AddUser(identify);
        AddFinger(identify);
        identify->add_flag("--authenticated", options.authenticated,
                           "authenticated identification, checked against the device key");

        CLI::App* verify = Leaf(&app, "verify", "verify the finger on the sensor against a user",
                                wbiohost::RunVerify);
        AddUser(verify);
        AddFinger(verify);

        Leaf(&app, "list", "list the records of the template database", wbiohost::RunList);

        CLI::App* remove = Leaf(&app, "delete", "delete a user's record(s)", wbiohost::RunDelete);
        AddUser(remove);
        CLI::Option* finger = AddFinger(remove);
        remove->add_flag("--all", options.allFingers, "every finger of the user")->excludes(finger);
        AddYes(remove);
        remove->add_flag("--authenticated", options.authenticated,
                         "the user's secure identity (an authenticated enrollment)");

        AddYes(Leaf(&app, "erase",
                    "erase the template database and this host's templates on the chip",
                    wbiohost::RunErase));

        CLI::App* db = app.add_subcommand("db", "the template database file");
        db->require_subcommand(0, 1);
        Leaf(db, "dump", "every database slot decoded", wbiohost::RunDatabaseDump);
        AddYes(Leaf(db, "create",
                    "make an empty template database where none is (deletes this host's "
                    "templates on the chip)",
                    wbiohost::RunDatabaseCreate));
        AddYes(Leaf(db, "recover",
                    "keep a damaged template database aside and make a new one (deletes this "
                    "host's templates on the chip)",
                    wbiohost::RunDatabaseRecover));

        CLI::App* chip = app.add_subcommand("chip", "the chip's template table");
        chip->require_subcommand(0, 1);
        Leaf(chip, "list", "every template slot: this host's entries and other hosts'",
             wbiohost::RunChipList);
        AddYes(Leaf(chip, "clear", "delete every template on the chip, of every host",
                    wbiohost::RunChipClear));
        CLI::App* seed = Leaf(chip, "seed",
                              "write a template straight onto the chip (as if another host "
                              "had enrolled it, with --host-uuid)",
                              wbiohost::RunChipSeed);
        AddUser(seed);
        AddFinger(seed);
        seed->add_option("--host-uuid", options.hostUuid, "the enrolling host's UUID");

        CLI::App* control = app.add_subcommand("control", "privileged control-unit requests");
        control->require_subcommand(0, 1);
        for (const char* name :
             {"version", "image-size", "enroll-pipe", "identify-time", "verify-time"}) {
            Leaf(control, name, std::string("the ") + name + " request",
                 [name](const CommandOptions& o, Reporter& r) {
                     CommandOptions withRequest = o;
                     withRequest.controlRequest = name;
                     return wbiohost::RunControl(withRequest, r);
                 });
        }
        firmware = Leaf(control, "firmware", "download a firmware image from FILE",
                        [](const CommandOptions& o, Reporter& r) {
                            CommandOptions withRequest = o;
                            withRequest.controlRequest = "firmware";
                            return wbiohost::RunControl(withRequest, r);
                        });
        firmware->add_option("file", options.firmwareFile, "the firmware image");

        CLI::App* status = Leaf(&app, "status", "the sensor's status", wbiohost::RunStatus);
        status->add_flag("--reset", options.reset, "reset the sensor first");

        power = Leaf(&app, "power", "tell the adapters of a power event", wbiohost::RunPower);
        power->add_option("event", options.powerEvent, "suspend, resume or status-change")
            ->check(CLI::IsMember({"suspend", "resume", "status-change"}));

        CLI::App* log =
            Leaf(&app, "log", "the newest lines of each adapter's log", wbiohost::RunLog);
        log->add_option("--lines", options.logLines, "lines per adapter, 1 to 10000 (default 10)")
            ->type_name("N")
            ->check(CLI::Range(1, 10000).description(""));
        log->add_option_function<unsigned>(
               "--keep", [this](const unsigned& keep) { options.logKeep = keep; },
               "log files kept per adapter after each command, from now on, 1 to " +
                   std::to_string(wbiohost::kMaximumLogKeep) + " (default " +
                   std::to_string(wbiohost::kDefaultLogKeep) + ")")
            ->type_name("N")
            ->check(CLI::Range(1u, wbiohost::kMaximumLogKeep).description(""));

        Leaf(&app, "demo", "the whole story over a fresh device in a temporary folder",
             wbiohost::RunDemoCommand)
            ->add_flag("--keep-logs", options.keepLogs,
                       "keep the adapters' log files of the demo (said where); by default "
                       "their temporary folder is removed");

        CLI::App* device = app.add_subcommand("device", "the simulated device's state file");
        device->require_subcommand(0, 1);
        CLI::App* create = Leaf(device, "create", "make a new device (refuses an existing one)",
                                wbiohost::RunDeviceCreate);
        create->add_option("--slots", options.slots, "template slots, 1 to 255 (default 10)")
            ->type_name("N")
            ->check(CLI::Range(1, 255).description(""));
        create
            ->add_option("--enroll-count", options.enrollCount,
                         "the enroll count the chip reports, 2 to 255 (default 13); an "
                         "enrollment takes one sample fewer (the default: 12)")
            ->type_name("N")
            ->check(CLI::Range(2, 255).description(""));
        create->add_flag("--host-uuid-flag", options.hostUuidFlag,
                         "template entries carry the enrolling host's UUID");
        create->add_option("--host-uuid", options.hostUuid, "this host's UUID");
        Leaf(device, "show", "print the device's settings", wbiohost::RunDeviceShow);

        // Every help names the fingers; a command's help also gives the
        // options that come before the command, which its own list lacks.
        const std::string fingers = "\nFingers (--finger): " + wbiohost::FingerWordList() + ".\n";
        app.footer(fingers + kFooter);
        SetFooters(&app, fingers + GlobalOptionsText() + kFooter);
    }

    // The program's own options, as its help lists them, for a command's help.
    std::string GlobalOptionsText() const {
        std::string text = "\nOptions before the command (wbiohost [OPTIONS] COMMAND):\n";
        for (const CLI::Option* option : app.get_options()) {
            const std::string name = option->get_name(false, true);
            if (name == "-h,--help" || name == "--version") {
                continue;
            }
            std::string line = "  " + name + " " + option->get_type_name();
            line.resize(std::max<size_t>(line.size() + 1, 30), ' ');
            text += line + option->get_description() + "\n";
        }
        return text;
    }

    static void SetFooters(CLI::App* parent, const std::string& footer) {
        for (CLI::App* sub : parent->get_subcommands(std::function<bool(CLI::App*)>{})) {
            sub->footer(footer);
            SetFooters(sub, footer);
        }
    }

    // A command whose one word is missing: refused as the parser refuses a
    // command line, before the command runs.
    std::string MissingWord() const {
        if (power->parsed() && options.powerEvent.empty()) {
            return "power needs an event: suspend, resume or status-change";
        }
        if (firmware->parsed() && options.firmwareFile.empty()) {
            return "control firmware needs the FILE of the image";
        }
        return std::string();
    }
};

// "a command is missing", or "'chip' needs one of: list, clear, seed".
std::string MissingCommand(const CLI::App& app) {
    // Walks down the subcommands that were parsed, from the program to the innermost group. For
    // "wbiohost chip" it stops at `chip`; for an empty command line it never leaves `app`.
    const CLI::App* parent = &app;
    for (bool deeper = true; deeper;) {
        deeper = false;
        // Without an argument, get_subcommands returns the subcommands found on the command line.
        // Each level accepts one at most, so the first is enough.
        for (const CLI::App* sub : parent->get_subcommands()) {
            parent = sub;
            deeper = true;
            break;
        }
    }
    if (parent == &app) {
        return "a command is missing";
    }
    std::string names;
    // With an empty filter, the same function returns the defined subcommands, given or not, in
    // the order they were added.
    for (const CLI::App* sub : parent->get_subcommands(std::function<bool(const CLI::App*)>{})) {
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    return "'" + parent->get_name() + "' needs one of: " + names;
}

// A command line refused before any command runs, said once: with --json
// anywhere on it as a JSON object on stdout, else as text on stderr.
int Refuse(int argc, char** argv, const std::string& message) {
    // Looks through the raw arguments because a failed parse may have stopped before options.json
    // was set. Only the exact word "--json" counts.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--json") {
            std::cout << nlohmann::json{{"error", message}}.dump() << "\n";
            return wbiohost::kExitError;
        }
    }
    std::cerr << "wbiohost: " << message << "\nRun 'wbiohost --help' for usage.\n";
    return wbiohost::kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    Parser parser;
    try {
        parser.app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return parser.app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return parser.app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return parser.app.exit(version);
    } catch (const CLI::ParseError& error) {
        return Refuse(argc, argv, error.what());
    }
    if (parser.stateFolder->count() > 0 && parser.options.stateFolder.empty()) {
        return Refuse(argc, argv,
                      "--state-dir is empty: name a folder, or leave the option out for the "
                      "default");
    }
    if (parser.fingerSignature->count() > 0) {
        parser.options.fingerSignature = parser.fingerSignatureValue;
    }
    if (!parser.command) {
        return Refuse(argc, argv, MissingCommand(parser.app));
    }
    if (const std::string missing = parser.MissingWord(); !missing.empty()) {
        return Refuse(argc, argv, missing);
    }
    // The state holds the device key and the templates: nothing it creates is
    // for other users.
    wbiohost::KeepNewFilesPrivate();
    Reporter reporter(parser.options.json, std::cout, std::cerr);
    try {
        return parser.command(parser.options, reporter);
    } catch (const std::exception& failure) {
        reporter.Error(std::string("internal error: ") + failure.what());
        return wbiohost::kExitError;
    }
}
