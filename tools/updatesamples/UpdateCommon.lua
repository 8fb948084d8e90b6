-- What both update scripts share: the announcement of the newest version from the update
-- server, read with curl (Lua 5.1 has no HTTP of its own). Runs in the updater's directory.
dofile("version.cfg")

local function safeUrl(url)
  -- Only plain address characters reach the command line.
  return type(url) == "string" and url:match("^https?://[%w%.%-_:/]+$") ~= nil
end

-- An announcement is a few lines: a longer one is refused, and no more of it is read.
local maxAnnouncementBytes = 65536

-- An update server certified by the suite's own authority (store-ca.pem beside the programs)
-- is verified against it as well as the system's; curl never skips the check.
local function authorityOption()
  local file = io.open("store-ca.pem", "r")
  if not file then return "" end
  file:close()
  return " --cacert store-ca.pem"
end

function FetchAnnouncement()
  local url = updateServer .. "/update/latest"
  if not safeUrl(url) then return nil end
  local pipe = io.popen("curl -sf --proto =http,https --max-time 10 --max-filesize " .. maxAnnouncementBytes .. authorityOption() ..
                        " '" .. url .. "'")
  if not pipe then return nil end
  local text = pipe:read(maxAnnouncementBytes + 1)
  pipe:close()
  if text and #text > maxAnnouncementBytes then return nil end
  return ReadAnnouncement(text or "")
end

-- The server's "key=value" lines as a table; nil without a version.
function ReadAnnouncement(text)
  local announcement = {}
  for key, value in text:gmatch("(%w+)=([^\n]*)") do announcement[key] = value end
  if not announcement.version then return nil end
  return announcement
end

-- A version's release numbers ("2.10.0") and what follows them ("rc1" of "2.10.0-rc1").
local function versionParts(version)
  local release, rest = version:match("^%s*v?([%d%.]*)(.*)$")
  local numbers = {}
  for n in release:gmatch("%d+") do numbers[#numbers + 1] = tonumber(n) end
  return numbers, (rest:match("^%s*(.-)%s*$"):gsub("^[%-%.~+_]", ""))
end

-- a before b, number by number (missing numbers count as 0); nil when they are equal.
local function compareNumbers(a, b)
  for i = 1, math.max(#a, #b) do
    local x, y = a[i] or 0, b[i] or 0
    if x ~= y then return x > y end
  end
  return nil
end

-- "2.10.0" is newer than "2.9.1"; a pre-release ("2.3.0-rc1", "2.3.0beta") is older than its
-- release and newer than the release before it; two pre-releases of one release compare by
-- their numbers, then by their text.
function IsNewer(version, than)
  local a, preA = versionParts(version)
  local b, preB = versionParts(than)
  local byRelease = compareNumbers(a, b)
  if byRelease ~= nil then return byRelease end
  if preA == "" or preB == "" then return preA == "" and preB ~= "" end
  local numbersA, numbersB = {}, {}
  for n in preA:gmatch("%d+") do numbersA[#numbersA + 1] = tonumber(n) end
  for n in preB:gmatch("%d+") do numbersB[#numbersB + 1] = tonumber(n) end
  local byPreRelease = compareNumbers(numbersA, numbersB)
  if byPreRelease ~= nil then return byPreRelease end
  return preA > preB
end
