// The sample store's script: the functions the program calls, installed marks on the cards,
// and a record of every call (what the tests read back).
var storeCalls = [];
var installed = {};

function record(name, args) {
  storeCalls.push(name + '(' + Array.prototype.join.call(args, '|') + ')');
  return storeCalls.length;
}

function markCards() {
  var cards = document.querySelectorAll('.card');
  for (var i = 0; i < cards.length; i++) {
    var mark = cards[i].querySelector('.mark');
    var on = Object.prototype.hasOwnProperty.call(installed, cards[i].getAttribute('data-package'));
    cards[i].classList.toggle('installed', on);
    if (mark) mark.textContent = on ? '已安装' : '';
  }
}

function clearInstalledPkgs() { installed = {}; return record('clearInstalledPkgs', arguments); }

// The list: JSON of [{"packageName": ..., "versionCode": ...}] or any text naming packages.
function initInstalledPkgs(list) {
  try {
    var apps = JSON.parse(list);
    for (var i = 0; i < apps.length; i++) {
      var name = apps[i].packageName || apps[i].pkg || apps[i].name;
      if (name) installed[name] = String(apps[i].versionCode || '');
    }
  } catch (e) { }
  return record('initInstalledPkgs', arguments);
}

function addInstalledPkg(name, code, flag) { installed[name] = code; return record('addInstalledPkg', arguments); }
function unInstalledPkg(name, flag) { delete installed[name]; return record('unInstalledPkg', arguments); }
function RefreshCurrentPage() { markCards(); return record('RefreshCurrentPage', arguments); }
function brokenFunction() { record('brokenFunction', arguments); throw new Error('broken on purpose'); }
function seen() { return JSON.stringify(storeCalls); }

window.addEventListener('load', function () {
  var away = document.getElementById('elsewhere');
  // The same server under another host name: another origin.
  if (away) away.href = location.protocol + '//localhost:' + location.port + '/store/elsewhere.html';
  markCards();
  document.body.setAttribute('data-ready', '1');
  // Tells the server the page is complete (what the start-up benchmark waits for).
  new Image().src = '/store/loaded?' + encodeURIComponent(document.title);
});
