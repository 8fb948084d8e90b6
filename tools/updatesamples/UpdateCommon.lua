-- What both update scripts share: the announcement of the newest version from the update
-- server, read with curl (Lua 5.1 has no HTTP of its own). Runs in the updater's directory.
dofile("version.cfg")

local function safeUrl(url)
  -- Only plain address characters reach the command line.
  return type(url) == "string" and url:match("^https?://[%w%.%-_:/]+$") ~= nil
end

function FetchAnnouncement()
  local url = updateServer .. "/update/latest"
  if not safeUrl(url) then return nil end
  local pipe = io.popen("curl -sf --max-time 10 '" .. url .. "'")
  if not pipe then return nil end
  local text = pipe:read("*a")
  pipe:close()
  return ReadAnnouncement(text or "")
end

-- The server's "key=value" lines as a table; nil without a version.
function ReadAnnouncement(text)
  local announcement = {}
  for key, value in text:gmatch("(%w+)=([^\n]*)") do announcement[key] = value end
  if not announcement.version then return nil end
  return announcement
end

-- "2.10.0" is newer than "2.9.1".
function IsNewer(version, than)
  local a, b = {}, {}
  for n in version:gmatch("%d+") do a[#a + 1] = tonumber(n) end
  for n in than:gmatch("%d+") do b[#b + 1] = tonumber(n) end
  for i = 1, math.max(#a, #b) do
    local x, y = a[i] or 0, b[i] or 0
    if x ~= y then return x > y end
  end
  return false
end
