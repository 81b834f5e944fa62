#!/usr/bin/env python3
r"""Checks a threat-definitions file (data/definitions/*.json) before it ships.

Usage: scripts/lint_definitions.py FILE [FILE ...]
Prints one line per problem and exits 1 when there is any, else exits 0 silently
(2 when called without a file).
Problem lines read "NAME: what", or "NAME: ExistsList line N: what" for a script line
(N counts from 1; a row without a usable name is named "#index" by its place in the array).

The rules, kept simple so that the engine's own lint can apply the same ones:

Rows
  R1  The file is a JSON array of objects with exactly the keys ThreadName, TypeName,
      RiskLevel, DateAdded, DateModified, ExistsList, ActionList, RegistryListHKCU,
      RegistryListHKLM, MalwareDescriptions, all strings.
  R2  ThreadName is "TVD.<Kind>.<Family>": the built-in tag, the kind word of its type
      (table KIND_WORDS), and a family of letters, digits, ".", "_" and "-". Names are
      unique, ignoring letter case.
  R3  TypeName is one of the nine type names; RiskLevel is the text "1" to "5".
  R4  DateAdded and DateModified are "YYYY-MM-DDTHH:MM:SS", real dates, added <= modified.
  R5  MalwareDescriptions is not empty and is one line.
  R6  Multi-line texts separate lines with CR LF only: no bare CR or LF, no empty line,
      no CR LF at the end, no blank at the start or end of a line.
  R7  ExistsList and ActionList hold at least one line each.
  R8  RegistryListHKCU lines start with "HKEY_CURRENT_USER\", RegistryListHKLM lines with
      "HKEY_LOCAL_MACHINE\" or "HKEY_CLASSES_ROOT\".

Script lines (both scripts)
  S1  A line starts with a tag of its own script's grammar, followed by "=". The engine
      finds a tag anywhere in a line, so no other tag of either grammar may occur in it.
  S2  The arguments match the tag: "[VALUE]=" and "[DATA]=" exactly where the tag needs
      them (each once, in that order), nothing empty that the tag needs.
  S3  Keys start with "\", have no empty part, no trailing "\", no wildcard and do not
      repeat a root name (\HKEY_..., \HKLM\...).
  S4  Paths start with one of the 24 script variables and hold no other "%name%" than
      those: the remaining folder variables of a computer are not replaced inside
      scripts, so a path using them would never resolve. No "/", no empty part, no
      trailing "\". Wildcards only in the last part of an [EXISTS_FILE] path.
  S5  Data patterns have closed "[...]" sets (an open set never matches). A directory
      search knows only "*" and "?", so "[" in a path is an ordinary character.
  S6  Process and service names are bare names (no "\", "/", wildcard); a process name
      has an extension. Reboot/shutdown seconds and dword data are decimal numbers.
  S7  [EXISTS_MD5_FILE] and [FILE_VERSION] have no test in the engine (always false)
      and are refused.

Removal safety (ActionList)
  A1  Nothing is removed that the detection script did not establish as the threat's:
      [FILE_DEL] a path tested by [EXISTS_FILE]; [DIR_DEL] a path tested by [EXISTS_DIR]
      or [EXISTS_FILE]; a key delete a key tested by the same root's [EXISTS_REGKEY_*];
      a value delete or write a value (same root, key and name) tested by a value line;
      [KILL_PROCESS] the file name of a tested file or at the end of a tested data
      pattern. Comparison ignores letter case.
  A2  Never a bare path variable, nor a shared system folder (PROTECTED_FOLDERS).
  A3  Never a shared registry key (PROTECTED_KEYS), nor a key too near its root: fewer
      than two parts (HKCR: one part is a class and allowed, except a file extension
      such as \.exe; HKUS: the SID counts as a part, and the rest is checked like an
      HKCU key), nor the Winlogon "Shell"/"Userinit" values (a repair writes them instead).
  A4  Never a file or process named like a Windows component (PROTECTED_NAMES): the
      engine ends every process of a deleted file's name when the file is in use, so
      deleting a fake "svchost.exe" would end the real ones.
  A5  [DEL_SERVICE] deletes the file of the service program's name in the computer's
      system folder, whatever folder the service names. It is allowed only when the
      detection script tests the service's ImagePath ([EXISTS_REGVALUEWITHREGDATA_HKLM]
      or [EXISTS_REGSTRINGDATA_HKLM] on \SYSTEM\CurrentControlSet\Services\<name>)
      and that data names an ".exe" program that A4 allows; drivers and services
      hosted by system programs are removed by deleting their key instead.
  A6  A [KILL_PROCESS] comes before the [FILE_DEL] of a file of that name.
"""

import datetime
import json
import re
import sys

KEYS = (
    "ThreadName",
    "TypeName",
    "RiskLevel",
    "DateAdded",
    "DateModified",
    "ExistsList",
    "ActionList",
    "RegistryListHKCU",
    "RegistryListHKLM",
    "MalwareDescriptions",
)

NAME_TAG = "TVD"

KIND_WORDS = {
    "ADWARE": "Adware",
    "SPYWARE": "Spyware",
    "TROJAN": "Trojan",
    "VIRUS": "Virus",
    "WORM": "Worm",
    "DIALER": "Dialer",
    "TRACKWARE": "Trackware",
    "PEERTOPEER": "P2P",
    "SPECIAL": "IM",
}

ROOTS = ("HKCU", "HKLM", "HKCR", "HKUS")

# The variables that script translation replaces.
SCRIPT_VARIABLES = (
    "%root%",
    "%win%",
    "%winsys%",
    "%programfiles%",
    "%cookies%",
    "%startupcurr%",
    "%startupall%",
    "%profilecurr%",
    "%profileall%",
    "%profileallnew%",
    "%programs%",
    "%desktop%",
    "%startmenu%",
    "%appdata%",
    "%localappdata%",
    "%favorites%",
    "%commonappdata%",
    "%commondesktop%",
    "%commonprograms%",
    "%commonstartup%",
    "%commonfavorites%",
    "%temp%",
    "%tempinternetfiles%",
    "%quicklaunch%",
)

# Folder variables a computer has but scripts leave untranslated (custom queries use them).
QUERY_ONLY_VARIABLES = (
    "%personal%",
    "%fonts%",
    "%history%",
    "%programfilesdirx86%",
    "%commondocuments%",
    "%admintools%",
    "%commonadmintools%",
    "%desktopdirectory%",
    "%commondesktopdirectory%",
    "%mypictures%",
    "%templates%",
    "%nethood%",
    "%printhood%",
)

PROTECTED_FOLDERS = {
    p.lower()
    for p in (
        r"%win%\System32",
        r"%win%\SysWOW64",
        r"%win%\System",
        r"%win%\Fonts",
        r"%win%\Temp",
        r"%win%\Tasks",
        r"%win%\inf",
        r"%win%\Help",
        r"%win%\Downloaded Program Files",
        r"%winsys%\drivers",
        r"%winsys%\drivers\etc",
        r"%winsys%\config",
        r"%winsys%\wins",
        r"%winsys%\com",
        r"%winsys%\spool",
        r"%winsys%\dllcache",
        r"%programfiles%\Common Files",
        r"%programfiles%\Internet Explorer",
        r"%programfiles%\Microsoft",
        r"%programfiles%\Windows NT",
        r"%programfiles%\Windows Media Player",
        r"%programfiles%\Outlook Express",
        r"%appdata%\Microsoft",
        r"%localappdata%\Microsoft",
        r"%commonappdata%\Microsoft",
        r"%profilecurr%\Documents",
        r"%profilecurr%\My Documents",
        r"%profilecurr%\Local Settings",
        r"%profilecurr%\AppData",
        r"%root%\Windows",
        r"%root%\WINNT",
        r"%root%\Program Files",
        r"%root%\Program Files (x86)",
        r"%root%\Documents and Settings",
        r"%root%\Users",
        r"%root%\ProgramData",
        r"%root%\RECYCLER",
        r"%root%\$Recycle.Bin",
        r"%root%\System Volume Information",
    )
}

PROTECTED_NAMES = {
    "alg.exe",
    "cmd.exe",
    "conime.exe",
    "csrss.exe",
    "ctfmon.exe",
    "dllhost.exe",
    "explorer.exe",
    "iexplore.exe",
    "lsass.exe",
    "msiexec.exe",
    "regedit.exe",
    "rundll32.exe",
    "services.exe",
    "smss.exe",
    "spoolsv.exe",
    "svchost.exe",
    "taskmgr.exe",
    "userinit.exe",
    "wininit.exe",
    "winlogon.exe",
    "wscript.exe",
    "cscript.exe",
    "wuauclt.exe",
    "ntoskrnl.exe",
    "hal.dll",
    "advapi32.dll",
    "kernel32.dll",
    "msvcrt.dll",
    "ntdll.dll",
    "shell32.dll",
    "user32.dll",
    "wininet.dll",
    "ws2_32.dll",
    "wsock32.dll",
    "hosts",
}

PROTECTED_KEYS = {
    k.lower()
    for k in (
        r"\SOFTWARE",
        r"\SOFTWARE\Classes",
        r"\SOFTWARE\Classes\CLSID",
        r"\SOFTWARE\Microsoft",
        r"\SOFTWARE\Policies",
        r"\SOFTWARE\Microsoft\Active Setup\Installed Components",
        r"\SOFTWARE\Microsoft\Internet Explorer",
        r"\SOFTWARE\Microsoft\Internet Explorer\Extensions",
        r"\SOFTWARE\Microsoft\Internet Explorer\Main",
        r"\SOFTWARE\Microsoft\Internet Explorer\SearchScopes",
        r"\SOFTWARE\Microsoft\Internet Explorer\Search",
        r"\SOFTWARE\Microsoft\Internet Explorer\Toolbar",
        r"\SOFTWARE\Microsoft\Internet Explorer\Toolbar\WebBrowser",
        r"\SOFTWARE\Microsoft\Windows",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\ShellExecuteHooks",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Run",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnceEx",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\RunServices",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\RunServicesOnce",
        r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall",
        r"\SOFTWARE\Microsoft\Windows NT",
        r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion",
        r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows",
        r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon",
        r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\Notify",
        r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options",
        r"\SYSTEM",
        r"\SYSTEM\CurrentControlSet",
        r"\SYSTEM\CurrentControlSet\Control",
        r"\SYSTEM\CurrentControlSet\Services",
        r"\SYSTEM\CurrentControlSet\Services\SharedAccess",
        r"\SYSTEM\CurrentControlSet\Services\Tcpip",
        r"\CLSID",
        r"\Interface",
        r"\TypeLib",
        r"\AppID",
        r"\*",
        r"\AllFilesystemObjects",
        r"\Applications",
        r"\Directory",
        r"\Drive",
        r"\Folder",
        r"\MIME",
        r"\PROTOCOLS",
        r"\SystemFileAssociations",
        r"\Unknown",
        r"\batfile",
        r"\cmdfile",
        r"\comfile",
        r"\exefile",
        r"\exefile\shell",
        r"\exefile\shell\open",
        r"\exefile\shell\open\command",
        r"\file",
        r"\ftp",
        r"\htmlfile",
        r"\http",
        r"\https",
        r"\InternetShortcut",
        r"\lnkfile",
        r"\mailto",
        r"\piffile",
        r"\regfile",
        r"\scrfile",
        r"\txtfile",
        r"\SOFTWARE\Classes\exefile",
        r"\SOFTWARE\Classes\exefile\shell\open\command",
        r"\Control Panel",
        r"\Control Panel\Desktop",
        r"\Environment",
    )
}

PROTECTED_VALUES = {
    (r"\software\microsoft\windows nt\currentversion\winlogon", "shell"),
    (r"\software\microsoft\windows nt\currentversion\winlogon", "userinit"),
}

SERVICES_KEY = r"\system\currentcontrolset\services" + "\\"

# Argument shapes.
PATH, KEY, KEY_VALUE, KEY_VALUE_DATA, APP, NAME_PROCESS, NAME_SERVICE, SECONDS_MESSAGE = range(8)


def _detection_tags():
    tags = {"[EXISTS_FILE]": (PATH, None), "[EXISTS_DIR]": (PATH, None), "[APP_IN_UNINSTALL]": (APP, None)}
    for root in ROOTS:
        tags[f"[EXISTS_REGKEY_{root}]"] = (KEY, root)
        tags[f"[EXISTS_REGKEYVALUE_{root}]"] = (KEY_VALUE, root)
        tags[f"[EXISTS_REGSTRINGDATA_{root}]"] = (KEY_VALUE_DATA, root)
        tags[f"[EXISTS_REGVALUEWITHREGDATA_{root}]"] = (KEY_VALUE_DATA, root)
    return tags


def _removal_tags():
    tags = {
        "[FILE_DEL]": (PATH, None),
        "[DIR_DEL]": (PATH, None),
        "[KILL_PROCESS]": (NAME_PROCESS, None),
        "[DEL_SERVICE]": (NAME_SERVICE, None),
        "[REBOOT]": (SECONDS_MESSAGE, None),
        "[SHUTDOWN]": (SECONDS_MESSAGE, None),
    }
    for root in ROOTS:
        tags[f"[{root}_KEY]"] = (KEY, root)
        tags[f"[{root}_ADD-KEY]"] = (KEY, root)
        tags[f"[{root}_KEY_VALUE]"] = (KEY_VALUE, root)
        tags[f"[{root}_ADD-S_VALUE]"] = (KEY_VALUE_DATA, root)
        tags[f"[{root}_ADD-EXPAND_VALUE]"] = (KEY_VALUE_DATA, root)
        tags[f"[{root}_ADD-I_VALUE]"] = (KEY_VALUE_DATA, root)
        tags[f"[{root}_REGVALUEWITHREGDATA_DEL]"] = (KEY_VALUE_DATA, root)
    return tags


DETECTION_TAGS = _detection_tags()
REMOVAL_TAGS = _removal_tags()
UNSUPPORTED_TAGS = ("[EXISTS_MD5_FILE]", "[FILE_VERSION]")
ALL_TAGS = tuple(DETECTION_TAGS) + tuple(REMOVAL_TAGS) + UNSUPPORTED_TAGS

NAME_RE = re.compile(r"^([A-Za-z0-9]+)\.([A-Za-z0-9]+)\.([A-Za-z0-9][A-Za-z0-9._-]*)$")
DATE_RE = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$")
VARIABLE_RE = re.compile(r"%[^%\\]*%")
WILDCARDS = ("*", "?")


class Line:
    """One parsed script line: its tag, the tag's argument shape and root, the arguments."""

    def __init__(self, tag, shape, root, args):
        self.tag = tag
        self.shape = shape
        self.root = root
        self.args = args


def split_lines(text):
    """Returns (lines, problems) for a CR LF separated text."""
    problems = []
    if text == "":
        return [], problems
    if text.endswith("\r\n"):
        problems.append("ends with CR LF")
        text = text[:-2]
    lines = text.split("\r\n")
    for number, line in enumerate(lines, 1):
        if "\r" in line or "\n" in line:
            problems.append(f"line {number}: bare CR or LF (lines are separated by CR LF)")
        elif line == "":
            problems.append(f"line {number}: empty line")
        elif line != line.strip():
            problems.append(f"line {number}: blank at the start or end of the line")
    return lines, problems


def check_pattern(pattern):
    """A "[" set must close, else the engine never matches it."""
    i = 0
    while i < len(pattern):
        if pattern[i] == "[":
            close = pattern.find("]", i + 2 if i + 1 < len(pattern) and pattern[i + 1] in "!^" else i + 1)
            if close < 0:
                return "wildcard pattern has a '[' set without ']'"
            i = close
        i += 1
    return None


def check_key(key):
    if key == "":
        return "empty key"
    if not key.startswith("\\"):
        return f"key '{key}' does not start with '\\'"
    if key.endswith("\\"):
        return f"key '{key}' ends with '\\'"
    if "\\\\" in key:
        return f"key '{key}' has an empty part"
    if any(w in key for w in WILDCARDS):
        return f"key '{key}' holds a wildcard (keys are opened, not searched)"
    first = key[1:].split("\\")[0].upper()
    if first.startswith("HKEY_") or first in ("HKLM", "HKCU", "HKCR", "HKU", "HKUS"):
        return f"key '{key}' repeats the root in its path"
    if key != key.strip() or any(part != part.strip() for part in key.split("\\")):
        return f"key '{key}' has a blank at the start or end of a part"
    return None


def check_path(path, allow_wildcard_in_name):
    if path == "":
        return "empty path"
    for variable in VARIABLE_RE.findall(path):
        if variable in SCRIPT_VARIABLES:
            continue
        if variable in QUERY_ONLY_VARIABLES:
            return f"path '{path}': {variable} is not replaced inside scripts"
        return f"path '{path}': unknown variable {variable} (names are exact, lower case)"
    if not any(path.startswith(v) for v in SCRIPT_VARIABLES):
        return f"path '{path}' does not start with a path variable"
    if "/" in path:
        return f"path '{path}' holds '/'"
    if path.endswith("\\"):
        return f"path '{path}' ends with '\\'"
    if "\\\\" in path:
        return f"path '{path}' has an empty part"
    folder, _, name = path.rpartition("\\")
    if any(w in folder for w in WILDCARDS):
        return f"path '{path}' holds a wildcard before its last part"
    if not allow_wildcard_in_name and any(w in name for w in WILDCARDS):
        return f"path '{path}' holds a wildcard (only [EXISTS_FILE] searches)"
    return None


def check_bare_name(name, what):
    if name == "":
        return f"empty {what} name"
    if any(c in name for c in "\\/") or any(w in name for w in WILDCARDS):
        return f"{what} name '{name}' is not a bare name"
    if name != name.strip():
        return f"{what} name '{name}' has a blank at its start or end"
    return None


def split_marker(text, marker):
    """Splits at the one occurrence of marker + '='; returns (before, after, problem)."""
    count = text.count(marker)
    if count == 0:
        return text, None, f"missing {marker}="
    if count > 1:
        return text, None, f"{marker} occurs more than once"
    before, after = text.split(marker)
    if not after.startswith("="):
        return before, None, f"{marker} is not followed by '='"
    return before, after[1:], None


def parse_line(line, grammar):
    """Returns (Line or None, [problems])."""
    tag = next((t for t in grammar if line.startswith(t)), None)
    if tag is None:
        other = next((t for t in ALL_TAGS if line.startswith(t)), None)
        if other in UNSUPPORTED_TAGS:
            return None, [f"{other} has no test in the engine (always false)"]
        if other is not None:
            return None, [f"{other} belongs to the other script"]
        return None, ["does not start with a known tag"]
    shape, root = grammar[tag]
    rest = line[len(tag) :]
    if not rest.startswith("="):
        return None, [f"{tag} is not followed by '='"]
    rest = rest[1:]
    for other in ALL_TAGS:
        if other in rest:
            return None, [f"{other} occurs inside the arguments (the engine finds tags anywhere)"]

    problems = []
    args = {}
    needs_value = shape in (KEY_VALUE, KEY_VALUE_DATA, APP, SECONDS_MESSAGE)
    needs_data = shape == KEY_VALUE_DATA
    if not needs_value and "[VALUE]" in rest:
        problems.append(f"{tag} takes no [VALUE]")
    if not needs_data and "[DATA]" in rest:
        problems.append(f"{tag} takes no [DATA]")
    if problems:
        return None, problems

    if shape == PATH:
        problem = check_path(rest, allow_wildcard_in_name=(tag == "[EXISTS_FILE]"))
        args["path"] = rest
    elif shape == KEY:
        problem = check_key(rest)
        args["key"] = rest
    elif shape == NAME_PROCESS:
        problem = check_bare_name(rest, "process")
        if problem is None and "." not in rest:
            problem = f"process name '{rest}' has no extension"
        args["name"] = rest
    elif shape == NAME_SERVICE:
        problem = check_bare_name(rest, "service")
        args["name"] = rest
    else:
        first, after_value, problem = split_marker(rest, "[VALUE]")
        if problem is None and needs_data:
            value, data, problem = split_marker(after_value, "[DATA]")
        else:
            value, data = after_value, None
        if problem is None:
            if shape == APP:
                args["display"], args["version"] = first, value
                if first == "":
                    problem = "empty display name"
            elif shape == SECONDS_MESSAGE:
                args["seconds"], args["message"] = first, value
                if not first.isdigit():
                    problem = f"seconds '{first}' is not a decimal number"
                elif value == "":
                    problem = "empty message"
            else:
                args["key"], args["value"], args["data"] = first, value, data
                problem = check_key(first)
                if problem is None and value == "":
                    problem = "empty value name (the engine cannot test or remove a key's default value)"
                if problem is None and value != value.strip():
                    problem = f"value name '{value}' has a blank at its start or end"
                if problem is None and needs_data:
                    if "_ADD-I_VALUE]" in tag and not data.isdigit():
                        problem = f"dword data '{data}' is not a decimal number"
                    elif "_ADD-" not in tag and data == "":
                        problem = "empty data"
                    elif "REGVALUEWITHREGDATA" in tag:
                        problem = check_pattern(data)
    if problem:
        return None, [problem]
    return Line(tag, shape, root, args), []


def pattern_file_name(pattern):
    """The file name a data pattern ends in ('*\\x.exe*' gives 'x.exe'), or None."""
    tail = pattern.rstrip('*"').rsplit("\\", 1)[-1].strip('"')
    if tail == "" or any(w in tail for w in WILDCARDS) or "[" in tail or "." not in tail:
        return None
    return tail


def service_program_name(pattern):
    """The name the engine deletes for a service: the text after the last '\\' of its
    program path, cut after the first '.exe'; None when there is no '.exe' or a wildcard."""
    tail = pattern.rsplit("\\", 1)[-1]
    end = tail.lower().find(".exe")
    if end < 0:
        return None
    name = tail[: end + 4]
    return None if any(c in name for c in "*?[") else name


class Established:
    """What a detection script shows to be the threat's, in lower case."""

    def __init__(self, lines):
        self.files = set()
        self.folders = set()
        self.keys = set()
        self.values = set()
        self.file_names = set()
        self.service_images = {}
        for line in lines:
            a = line.args
            if line.tag == "[EXISTS_FILE]":
                self.files.add(a["path"].lower())
                self.folders.add(a["path"].lower())
                name = a["path"].rsplit("\\", 1)[-1]
                if not any(w in name for w in WILDCARDS):
                    self.file_names.add(name.lower())
            elif line.tag == "[EXISTS_DIR]":
                self.folders.add(a["path"].lower())
            elif line.shape == KEY:
                self.keys.add((line.root, a["key"].lower()))
            elif line.shape in (KEY_VALUE, KEY_VALUE_DATA):
                self.values.add((line.root, a["key"].lower(), a["value"].lower()))
                if line.shape == KEY_VALUE_DATA:
                    name = pattern_file_name(a["data"])
                    if name:
                        self.file_names.add(name.lower())
                    key = a["key"].lower()
                    if (
                        line.root == "HKLM"
                        and key.startswith(SERVICES_KEY)
                        and "\\" not in key[len(SERVICES_KEY) :]
                        and a["value"].lower() == "imagepath"
                    ):
                        self.service_images[key[len(SERVICES_KEY) :]] = service_program_name(a["data"])


def is_protected_folder(path):
    lowered = path.lower()
    return lowered in SCRIPT_VARIABLES or lowered in PROTECTED_FOLDERS


def may_hold_component(folder, name):
    """A component's name deleted from folder (lower case) may be Windows' own file there: true
    unless the folder is a specific one where Windows keeps no such file."""
    system_folders = {
        "%winsys%",
        r"%win%\system32",
        r"%win%\syswow64",
        r"%win%\system",
        r"%winsys%\drivers\etc",
        r"%programfiles%\internet explorer",
    }
    if not folder or any(c in folder for c in "*?[") or folder in system_folders:
        return True
    return folder == "%win%" and name in ("explorer.exe", "regedit.exe")


def is_protected_key(root, key):
    """key is lower case."""
    parts = key.strip("\\").split("\\")
    if root == "HKUS":
        if len(parts) < 3:
            return True
        parts = parts[1:]
        key = "\\" + "\\".join(parts)
    if key in PROTECTED_KEYS:
        return True
    if root == "HKCR" and len(parts) == 1:
        return parts[0].startswith(".")
    return len(parts) < 2


def check_removal(line, established, later_kills):
    """Safety and coverage of one removal line; returns a problem text or None."""
    a = line.args
    tag = line.tag
    if tag == "[FILE_DEL]":
        name = a["path"].rsplit("\\", 1)[-1].lower()
        if is_protected_folder(a["path"]):
            return f"[FILE_DEL] names the folder '{a['path']}'"
        folder = a["path"].rsplit("\\", 1)[0].lower() if "\\" in a["path"] else ""
        if name in PROTECTED_NAMES and may_hold_component(folder, name):
            return f"[FILE_DEL] of '{name}', the name of a Windows component"
        if a["path"].lower() not in established.files:
            return f"[FILE_DEL] '{a['path']}' is not tested by an [EXISTS_FILE] line"
        if name in later_kills:
            return f"[FILE_DEL] '{a['path']}' comes before the [KILL_PROCESS] of '{name}'"
    elif tag == "[DIR_DEL]":
        if is_protected_folder(a["path"]):
            return f"[DIR_DEL] of the shared folder '{a['path']}'"
        if a["path"].lower() not in established.folders:
            return f"[DIR_DEL] '{a['path']}' is not tested by an [EXISTS_DIR] or [EXISTS_FILE] line"
    elif tag == "[KILL_PROCESS]":
        if a["name"].lower() in PROTECTED_NAMES:
            return f"[KILL_PROCESS] of '{a['name']}', a Windows component"
        if a["name"].lower() not in established.file_names:
            return f"[KILL_PROCESS] '{a['name']}' is not the name of a tested file"
    elif tag == "[DEL_SERVICE]":
        name = a["name"].lower()
        if name not in established.service_images:
            return f"[DEL_SERVICE] '{a['name']}' without an ImagePath test of its service key"
        image = established.service_images[name]
        if image is None:
            return f"[DEL_SERVICE] '{a['name']}': its tested ImagePath names no .exe program"
        if image.lower() in PROTECTED_NAMES:
            return f"[DEL_SERVICE] '{a['name']}' would delete the system folder's '{image}'"
    elif tag in ("[REBOOT]", "[SHUTDOWN]"):
        return None
    elif line.shape == KEY:
        key = a["key"].lower()
        if tag.endswith("_KEY]") and is_protected_key(line.root, key):
            return f"{tag} of the shared key '{a['key']}'"
        if (line.root, key) not in established.keys:
            return f"{tag} '{a['key']}' is not tested by an [EXISTS_REGKEY_{line.root}] line"
    else:
        key, value = a["key"].lower(), a["value"].lower()
        if "_ADD-" not in tag and (key, value) in PROTECTED_VALUES:
            return f"{tag} removes the value '{a['value']}' that Windows needs (write it back instead)"
        if (line.root, key, value) not in established.values:
            return f"{tag} '{a['key']}' -> '{a['value']}' is not tested by a value line of the same root"
    return None


def lint_row(row, label, seen_names):
    problems = []

    def add(text):
        problems.append(f"{label}: {text}")

    if not isinstance(row, dict):
        add("row is not an object")
        return problems
    missing = [k for k in KEYS if k not in row]
    extra = [k for k in row if k not in KEYS]
    if missing:
        add("missing key(s) " + ", ".join(missing))
    if extra:
        add("unknown key(s) " + ", ".join(extra))
    for key in KEYS:
        if key in row and not isinstance(row[key], str):
            add(f"{key} is not a string")
    if missing or any(not isinstance(row.get(k), str) for k in KEYS if k in row):
        return problems

    name, type_name = row["ThreadName"], row["TypeName"]
    if type_name not in KIND_WORDS:
        add(f"TypeName '{type_name}' is not one of " + ", ".join(KIND_WORDS))
    match = NAME_RE.match(name)
    if not match:
        add(f"ThreadName '{name}' is not '{NAME_TAG}.<Kind>.<Family>'")
    else:
        if match.group(1) != NAME_TAG:
            add(f"ThreadName does not start with the tag '{NAME_TAG}.'")
        expected = KIND_WORDS.get(type_name)
        if expected and match.group(2) != expected:
            add(f"ThreadName kind '{match.group(2)}' does not match TypeName {type_name} ('{expected}')")
    if name.lower() in seen_names:
        add("ThreadName is used more than once (ignoring letter case)")
    seen_names.add(name.lower())

    if row["RiskLevel"] not in ("1", "2", "3", "4", "5"):
        add(f"RiskLevel '{row['RiskLevel']}' is not the text 1 to 5")

    dates = {}
    for key in ("DateAdded", "DateModified"):
        text = row[key]
        try:
            if not DATE_RE.match(text):
                raise ValueError
            dates[key] = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S")
        except ValueError:
            add(f"{key} '{text}' is not a date YYYY-MM-DDTHH:MM:SS")
    if len(dates) == 2 and dates["DateModified"] < dates["DateAdded"]:
        add("DateModified is before DateAdded")

    description = row["MalwareDescriptions"]
    if description.strip() == "":
        add("MalwareDescriptions is empty")
    elif "\r" in description or "\n" in description:
        add("MalwareDescriptions is not one line")

    for key, prefixes in (
        ("RegistryListHKCU", ("HKEY_CURRENT_USER\\",)),
        ("RegistryListHKLM", ("HKEY_LOCAL_MACHINE\\", "HKEY_CLASSES_ROOT\\")),
    ):
        lines, split_problems = split_lines(row[key])
        problems.extend(f"{label}: {key} {p}" for p in split_problems)
        for number, line in enumerate(lines, 1):
            if line and not line.startswith(prefixes):
                add(f"{key} line {number}: does not start with " + " or ".join(prefixes))

    parsed = {}
    for key, grammar in (("ExistsList", DETECTION_TAGS), ("ActionList", REMOVAL_TAGS)):
        lines, split_problems = split_lines(row[key])
        problems.extend(f"{label}: {key} {p}" for p in split_problems)
        if not lines:
            add(f"{key} is empty")
        parsed[key] = []
        for number, line in enumerate(lines, 1):
            if line == "":
                continue
            result, line_problems = parse_line(line, grammar)
            problems.extend(f"{label}: {key} line {number}: {p}" for p in line_problems)
            if result:
                parsed[key].append((number, result))

    established = Established(line for _, line in parsed["ExistsList"])
    actions = parsed["ActionList"]
    for index, (number, line) in enumerate(actions):
        later_kills = {l.args["name"].lower() for _, l in actions[index + 1 :] if l.tag == "[KILL_PROCESS]"}
        problem = check_removal(line, established, later_kills)
        if problem:
            add(f"ActionList line {number}: {problem}")
    return problems


def lint_file(path):
    try:
        with open(path, "r", encoding="utf-8") as stream:
            rows = json.load(stream)
    except OSError as error:
        return [f"{path}: cannot read: {error.strerror}"]
    except UnicodeDecodeError as error:
        return [f"{path}: not UTF-8: {error.reason} at byte {error.start}"]
    except json.JSONDecodeError as error:
        return [f"{path}: not JSON: {error.msg} at line {error.lineno} column {error.colno}"]
    if not isinstance(rows, list):
        return [f"{path}: the file is not a JSON array"]
    problems = []
    seen = set()
    for index, row in enumerate(rows):
        name = row.get("ThreadName") if isinstance(row, dict) else None
        label = name if isinstance(name, str) and name.strip() else f"#{index}"
        problems.extend(lint_row(row, label, seen))
    return problems


def main(argv):
    if len(argv) < 2 or any(a in ("-h", "--help") for a in argv[1:]):
        print(__doc__.strip().splitlines()[0])
        print("usage: lint_definitions.py FILE [FILE ...]")
        return 0 if len(argv) >= 2 else 2
    problems = []
    for path in argv[1:]:
        problems.extend(lint_file(path))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
