// The remote's page in Debian's chromium, as a guest's phone uses it: open
// the address of the QR code, search by initial consonants, reserve, see the
// console's reservation arrive, cancel, join with the room code, and the
// host's PIN. Phone-sized screenshots (search.png, queue.png, host.png,
// join.png) are left in OUTDIR.
//   node remote_page.js REMOTE_HOST PAGE.html OUTDIR
// Exits 77 (skipped) when playwright-core or chromium is missing, or
// Node.js is too old for playwright-core.
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const readline = require("readline");

const [hostProgram, pageFile, outDir] = process.argv.slice(2);
const CHROMIUM = "/usr/bin/chromium";

// playwright-core ends the process itself on a Node.js older than it
// supports (Debian 12's is 18; it needs 20).
const nodeMajor = Number(process.versions.node.split(".")[0]);
if (nodeMajor < 20) {
  console.log("skipped: Node.js " + process.versions.node + " is older than playwright-core supports (20)");
  process.exit(77);
}

let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch (e) {
  console.log("skipped: playwright-core is not installed (tools/setup.sh installs it)");
  process.exit(77);
}
if (!fs.existsSync(CHROMIUM)) {
  console.log("skipped: " + CHROMIUM + " is not installed");
  process.exit(77);
}

const started = Date.now();
function check(ok, what) {
  if (!ok) throw new Error("failed: " + what);
  console.log("ok: " + what + " (" + ((Date.now() - started) / 1000).toFixed(1) + " s)");
}

// The stand-in player: its first line says where it listens; later lines
// are what it did.
function startHost() {
  fs.mkdirSync(outDir, { recursive: true });
  const host = spawn(hostProgram, [pageFile, path.join(outDir, "qr.png")], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  const waiting = [];
  readline.createInterface({ input: host.stdout }).on("line", (line) => {
    lines.push(line);
    for (const w of waiting.splice(0)) w();
  });
  host.nextLine = (test, ms = 10000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the host did not say " + test)), ms);
      const look = () => {
        const i = lines.findIndex((l) => l.includes(test));
        if (i >= 0) {
          clearTimeout(timer);
          resolve(lines.splice(i, 1)[0]);
        } else waiting.push(look);
      };
      look();
    });
  return host;
}

async function main() {
  const host = startHost();
  const info = JSON.parse(await host.nextLine("{"));
  // The QR code holds the join address.
  let url = info.url;
  try {
    const read = execFileSync("zbarimg", ["--raw", "-q", info.qr], { stdio: ["ignore", "pipe", "ignore"] }).toString().trim();
    check(read === info.url, "the QR code reads " + read);
    url = read;
  } catch (e) {
    if (e.code !== "ENOENT") throw e;
    console.log("zbarimg is missing: the address is taken as printed");
  }

  const profiles = [];
  const contexts = [];
  // Each phone is a browser of its own with a fresh profile.
  const phone = async () => {
    const profile = fs.mkdtempSync(path.join(require("os").tmpdir(), "remote-chromium-"));
    profiles.push(profile);
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
      ],
      viewport: { width: 390, height: 844 },
      deviceScaleFactor: 2,
      isMobile: true,
      hasTouch: true,
      locale: "ko-KR",
    });
    contexts.push(context);
    return context;
  };
  try {
    const context = await phone();
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    if (process.env.REMOTE_TRACE) { page.on("response", (r) => console.log("trace:", r.status(), r.url().replace(/k=[0-9a-f]+/, "k=KEY"))); page.on("requestfailed", (r) => console.log("trace: failed", r.url(), r.failure().errorText)); }
    // Refusals the test asks for (a wrong PIN) are logged as failed loads;
    // anything else the console reports is a fault of the page.
    page.on("console", (m) => { if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) problems.push(m.text()); });

    await page.goto(url);
    await page.waitForSelector("#app:not(.hidden)");
    check(new URL(page.url()).search === "", "the key left the address bar");
    const cookies = await context.cookies();
    const keyCookie = cookies.find((c) => c.name === "sobrel_key");
    check(keyCookie && keyCookie.sameSite === "Strict", "the key is kept in a SameSite=Strict cookie");

    await page.fill("#name", "민수");
    await page.dispatchEvent("#name", "change");
    await page.fill("#search", "ㅇㄹㄹ");
    await page.waitForFunction(() => {
      const t = document.querySelector("#results").textContent;
      return t.includes("아리랑") && !t.includes("옛사랑");
    });
    check(true, "ㅇㄹㄹ finds 아리랑 alone");
    await page.fill("#search", "사랑");
    await page.waitForFunction(() => document.querySelector("#page-info").textContent.includes("46곡"));
    await page.screenshot({ path: path.join(outDir, "search.png") });
    await page.click("#next");
    await page.waitForFunction(() => document.querySelector("#page-info").textContent.startsWith("2 / 3"));
    check(true, "results come in pages");

    await page.fill("#search", "ㅇㄹㄹ");
    await page.waitForFunction(() => !document.querySelector("#results").textContent.includes("옛사랑"));
    await page.click("#results .row:has-text('아리랑') button:has-text('예약')");
    await page.waitForFunction(() => document.querySelector("#queue-count").textContent === "1/10");
    check(true, "예약 puts 아리랑 in the queue");

    host.stdin.write("reserve 42\n");
    await host.nextLine("reserved");
    await page.waitForFunction(() => document.querySelector("#queue-count").textContent === "2/10", null, { timeout: 5000 });
    await page.click("#tab-queue");
    const rows = await page.$$eval("#queue .row", (r) => r.map((e) => e.textContent));
    check(rows.length === 2 && rows[0].includes("민수") && rows[1].includes("0042") && rows[1].includes("기계에서 예약"),
          "the console's reservation shows on the phone: " + JSON.stringify(rows));
    await page.screenshot({ path: path.join(outDir, "queue.png") });
    check((await page.$$("#queue .row:has-text('0042') button")).length === 0, "a guest cannot cancel the console's");

    await page.click("#queue .row:has-text('민수') button:has-text('취소')");
    await page.waitForFunction(() => document.querySelector("#queue-count").textContent === "1/10");
    check(true, "the guest cancels their own");

    // The host: a wrong PIN is refused, the right one opens the controls.
    await page.click("#host-open");
    await page.fill("#pin", "1111");
    await page.click("#pin-button");
    await page.waitForFunction(() => document.querySelector("#message").textContent.includes("비밀번호"));
    check(await page.isHidden("#host-controls"), "a wrong PIN opens nothing");
    await page.fill("#pin", info.pin);
    await page.click("#pin-button");
    await page.waitForSelector("#host-controls:not(.hidden)");
    await page.click("#queue .row:has-text('0042') button:has-text('취소')");
    await page.waitForFunction(() => document.querySelector("#queue-count").textContent === "0/10");
    check(true, "the host removes any reservation");
    host.stdin.write("reserve 3\n");
    await host.nextLine("reserved");
    await page.waitForFunction(() => document.querySelector("#queue-count").textContent === "1/10");
    await page.click("#host-controls button[data-action='skip']");
    await host.nextLine("action skip");
    check(true, "the host's 다음 곡 reaches the console");
    // The stand-in console starts the oldest reservation at 1:01 of 3:00.
    await page.waitForFunction(() => document.querySelector("#now-song").textContent.includes("꽃밭에서"));
    const at = await page.textContent("#now-time");
    check(/^1:\d\d \/ 3:00$/.test(at), "the song playing shows with its position: " + at);
    await page.screenshot({ path: path.join(outDir, "host.png") });

    // A phone that cannot scan joins with the room code.
    const other = await phone();
    const second = await other.newPage();
    await second.goto(new URL("/", url).toString());
    await second.waitForSelector("#join:not(.hidden)");
    await second.screenshot({ path: path.join(outDir, "join.png") });
    await second.fill("#join-code", "000000");
    await second.click("#join-button");
    await second.waitForFunction(() => document.querySelector("#message").textContent.includes("방 번호"));
    await second.fill("#join-code", info.code);
    await second.click("#join-button");
    await second.waitForSelector("#app:not(.hidden)");
    check(true, "the room code lets a phone in");

    check(problems.length === 0, "no script errors: " + JSON.stringify(problems));
  } catch (e) {
    for (const c of contexts)
      for (const p of c.pages()) {
        console.log("message on the page: " + (await p.textContent("#message").catch(() => "?")));
        await p.screenshot({ path: path.join(outDir, "failure-" + contexts.indexOf(c) + ".png") }).catch(() => {});
      }
    throw e;
  } finally {
    for (const c of contexts) await c.close();
    for (const p of profiles) fs.rmSync(p, { recursive: true, force: true });
  }
  // The stand-in player stops cleanly (under the sanitizers: without a report).
  const exited = new Promise((resolve) => host.on("exit", (code, signal) => resolve(signal || code)));
  host.stdin.write("quit\n");
  const status = await exited;
  check(status === 0, "the host stopped with status " + status);
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e.stack || String(e));
    process.exit(1);
  }
);
