// The checks and the task file of linewatcher-install.cmd, where text can
// be taken apart without cmd parsing it.
//
//   cscript //nologo linewatcher-install.js args ECHOED_FILE SYSTEM_DRIVE
//       The arguments as the install's REM line echoed them into
//       ECHOED_FILE: prints "PORT=COM3", "FOLDER=C:\linewatcher" and
//       "WAY=" with each folder on the way to it, itself included, quoted
//       (WAY="C:\a" "C:\a\b"); only letters, digits, space, _ - . : and
//       \ between the quotes. Or the usage and exit code 1.
//   cscript //nologo linewatcher-install.js task TEMPLATE PORT FOLDER OUTPUT
//       The task template with the port and the folder put in, written in
//       UTF-16 LE with a byte-order mark (the form schtasks /XML reads
//       everywhere).
var ECHO_PREFIXES = ["LWARGS:rem # ", "LWARGS:(rem # "];
var TEMPLATE_FOLDER = "C:\\linewatcher";
var TEMPLATE_PORT = "use_port=COM3 ";
var FOR_READING = 1, UNICODE = -1, ASCII = 0;
var files = new ActiveXObject("Scripting.FileSystemObject");

function fail(message) {
  WScript.Echo(message);
  WScript.Quit(1);
}

function usage() {
  fail("Usage: linewatcher-install.cmd COM3 [folder]\n" +
       "  port    COM1 to COM256\n" +
       "  folder  an absolute path on a drive, not its root, of letters, digits,\n" +
       "          space, _ - and . (default: the system drive's \\linewatcher)\n" +
       "Nothing was changed.");
}

// The text between "rem # " and the closing " #" of the one echoed line.
function echoedArguments(path) {
  var found = [];
  if (files.FileExists(path)) {
    var input = files.OpenTextFile(path, FOR_READING, false, ASCII);
    while (!input.AtEndOfStream) {
      var line = input.ReadLine();
      for (var i = 0; i < ECHO_PREFIXES.length; i++)
        if (line.indexOf(ECHO_PREFIXES[i]) == 0) found.push(line.substr(ECHO_PREFIXES[i].length));
    }
    input.Close();
  }
  if (found.length != 1) fail("Cannot read the arguments: this cmd did not echo them.");
  var echoed = /^(.*) #[ )]*$/.exec(found[0]);
  if (!echoed) usage();
  return echoed[1];
}

// Words split at spaces; a word in double quotes may hold spaces.
function words(text) {
  var found = [], pattern = /\s*(?:"([^"]*)"|([^\s"]+))(?=\s|$)/g, match, end = 0;
  while ((match = pattern.exec(text)) && match.index == end) {
    found.push(match[1] !== undefined && match[1] !== "" ? match[1] : (match[2] || ""));
    end = pattern.lastIndex;
  }
  if (!/^\s*$/.test(text.substr(end))) usage();
  return found;
}

function checkedPort(word) {
  var port = /^com([1-9][0-9]{0,2})$/i.exec(word);
  if (!port || Number(port[1]) > 256) usage();
  return "COM" + port[1];
}

function checkedFolder(word) {
  var folder = word.replace(/\\$/, "");
  var parts = /^[A-Za-z]:\\(.+)$/.exec(folder);
  if (!parts) usage();
  var names = parts[1].split("\\");
  for (var i = 0; i < names.length; i++)
    if (!/^[A-Za-z0-9_.-](?:[A-Za-z0-9 _.-]*[A-Za-z0-9_-])?$/.test(names[i]) ||
        /^\.+$/.test(names[i]))
      usage();
  return folder;
}

function args(echoedFile, systemDrive) {
  var given = words(echoedArguments(echoedFile));
  if (given.length < 1 || given.length > 2) usage();
  var folder = checkedFolder(given.length == 2 ? given[1] : systemDrive + "\\linewatcher");
  WScript.Echo("PORT=" + checkedPort(given[0]));
  WScript.Echo("FOLDER=" + folder);
  var names = folder.substr(3).split("\\"), way = folder.substr(0, 2), ways = [];
  for (var i = 0; i < names.length; i++) {
    way += "\\" + names[i];
    ways.push('"' + way + '"');
  }
  WScript.Echo("WAY=" + ways.join(" "));
}

function task(template, port, folder, output) {
  var input = files.OpenTextFile(template, FOR_READING, false, UNICODE);
  var text = input.ReadAll();
  input.Close();
  var pieces = text.split(TEMPLATE_FOLDER);
  if (pieces.length < 3) fail("The task template names no program folder.");
  text = pieces.join(folder);
  if (text.indexOf(TEMPLATE_PORT) < 0) fail("The task template names no port.");
  text = text.replace(TEMPLATE_PORT, "use_port=" + port + " ");
  var out = files.CreateTextFile(output, true, true);  // overwrite, UTF-16 LE with its mark
  out.Write(text);
  out.Close();
}

var a = WScript.Arguments;
if (a.length == 3 && a(0) == "args") args(a(1), a(2));
else if (a.length == 5 && a(0) == "task") task(a(1), a(2), a(3), a(4));
else fail("linewatcher-install.js is a part of linewatcher-install.cmd.");
WScript.Quit(0);
