// Shown when the program was built without the interface: reads the launch
// token like the real page does and asks the shell for its version.
const key = "ledgora.bridge-token";
const match = location.hash.match(/ledgora-token=([0-9a-f]+)/);
if (match) {
  sessionStorage.setItem(key, match[1]);
  history.replaceState(null, "", location.pathname + location.search);
}
const token = sessionStorage.getItem(key) || "";
document.getElementById("shell").textContent = window.__LEDGORA_SHELL__
  ? "Inside the Ledgora window."
  : "Outside the Ledgora window (a browser).";
fetch("/api/shell/version", { method: "POST", headers: { "X-Ledgora-Token": token }, body: "{}" })
  .then((r) => r.json())
  .then((a) => {
    document.getElementById("version").textContent = a.ok ? `${a.ok.name} ${a.ok.version}` : a.err;
  })
  .catch((e) => {
    document.getElementById("version").textContent = String(e);
  });
