// The page that hosts the Ruffle player inside the Flash control.
#include "platform/flash/FlashPageScript.h"

namespace platform {

// Returns the page as one string literal, so the pointer stays valid for the whole process; Serve
// answers /page.html with it. The inline script installs its hooks before ruffle/ruffle.js loads,
// because that script tag comes after it. The hooks route fetch through XMLHttpRequest, wrap
// WeakMap.set to catch the player object Ruffle keeps private, and hold animation frames while a
// movie rests.
const char* FlashPageHtml()
{
    // window.kv holds every command the page accepts. load and unload are chained on one promise
    // so they run in order, while play, stop and setLoop act at once. Every movie report carries
    // gen, the load number, and a state report is posted only when it differs from the last one
    // sent. On DOMContentLoaded the page builds the player, or reports broken when Ruffle is
    // missing, then loads blank.swf with gen 0; that load's metadata posts ready once instead of
    // loaded.
    return R"KVHTML(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; background: transparent; }
#stage { position: absolute; left: 0; top: 0; right: 0; bottom: 0; visibility: hidden; }
#stage > * { display: block; width: 100%; height: 100%; }
</style>
<script>
'use strict';
(function () {
    // Reports go to the control as console messages with a marker.
    const post = (o) => console.log('\u0001kv' + JSON.stringify(o));

    // Custom URL schemes do not serve fetch() here: route it through XMLHttpRequest.
    window.fetch = function (input, init) {
        const request = input instanceof Request ? input : null;
        const url = new URL(request ? request.url : String(input), document.baseURI).href;
        const method = (init && init.method) || (request && request.method) || 'GET';
        const body = (init && init.body !== undefined) ? Promise.resolve(init.body)
            : (request && method !== 'GET' && method !== 'HEAD') ? request.arrayBuffer() : Promise.resolve(null);
        return body.then((payload) => new Promise((resolve, reject) => {
            const x = new XMLHttpRequest();
            x.open(method, url);
            x.responseType = 'arraybuffer';
            const headers = (init && init.headers) ? new Headers(init.headers) : request ? request.headers : null;
            if (headers)
                headers.forEach((value, key) => { try { x.setRequestHeader(key, value); } catch (e) { } });
            x.onload = () => {
                const status = x.status >= 200 && x.status <= 599 ? x.status : 200;
                const response = new Response(x.response, { status: status, headers: {
                    'Content-Type': x.getResponseHeader('Content-Type') || 'application/octet-stream' } });
                Object.defineProperty(response, 'url', { value: url });
                resolve(response);
            };
            x.onerror = () => reject(new TypeError('Failed to fetch ' + url));
            x.send(payload);
        }));
    };

    // Ruffle keeps its player object private. Keep the one stored for our element, to read and
    // switch the play state of the main timeline (the controls of Flash's own context menu).
    let inner = null;
    const weakSet = WeakMap.prototype.set;
    WeakMap.prototype.set = function (key, value) {
        if (!inner && value && typeof value === 'object' && typeof value.load === 'function' && 'instance' in value)
            inner = value;
        return weakSet.call(this, key, value);
    };

    // A movie at rest needs no animation frames: the player would wake up for each one only to
    // find nothing to do. Its requests wait while the movie rests and are made when it moves again.
    const frame = window.requestAnimationFrame.bind(window), cancelFrame = window.cancelAnimationFrame.bind(window);
    let held = null, heldId = 1 << 30;  // the waiting requests by their numbers, null while none wait
    window.requestAnimationFrame = (callback) => {
        if (!held)
            return frame(callback);
        held.set(++heldId, callback);
        return heldId;
    };
    window.cancelAnimationFrame = (id) => held && held.has(id) ? held.delete(id) : cancelFrame(id);
    function holdFrames() {
        if (!held)
            held = new Map();
    }
    function releaseFrames() {
        const waiting = held;
        held = null;
        if (waiting)
            waiting.forEach((callback) => frame(callback));
    }
    window.addEventListener('resize', () => {  // a new size is drawn, then the movie rests again
        if (held) {
            releaseFrames();
            frame(() => { if (atRest()) holdFrames(); });
        }
    });

    window.RufflePlayer = { config: { publicPath: 'ruffle/', polyfills: false } };

    const s = {
        gen: 0, o: null, loaded: false, want: true, suspended: false, playing: false, frame: 0,
        lastMarker: 0, stalled: false, seen: false, loadedAt: 0, lastQuery: 0, anchorT: 0, anchorF: 0, cmd: 0,
        sent: '', hold: false, traced: 0
    };
    let player = null, api = null, stage = null, ready = false, renderer = null, queue = Promise.resolve();
    let watching = 0;  // the timer of poll, 0 while it rests

    function send() {
        if (!s.o || !s.o.gen || !s.loaded)
            return;
        const message = { ev: 'state', gen: s.gen, cmd: s.cmd, frame: s.frame, playing: s.playing };
        const key = JSON.stringify(message);
        if (key !== s.sent) {
            s.sent = key;
            post(message);
        }
    }

    function fail(message, panic) {
        post({ ev: 'failed', gen: s.o ? s.gen : 0, message: String(message), panic: !!panic });
    }

    // The built-in items of the player's menu: Play (checked while the main timeline plays),
    // Rewind, Forward, Back. Null when the movie has none (one frame, menu hidden, text menu).
    function menuItems() {
        try {
            return inner && inner.instance ? inner.instance.prepare_context_menu() || null : null;
        } catch (e) {
            return null;
        }
    }
    function playIndex(items) {
        if (!Array.isArray(items) || items.length < 4)
            return -1;
        const [p, r, f, b] = items;
        return p.enabled && p.separatorBefore && r.separatorBefore && f.enabled && !f.separatorBefore &&
            !b.separatorBefore ? 0 : -1;
    }
    function rootPlaying() {
        const items = menuItems();
        const i = playIndex(items);
        return i < 0 ? null : !!items[i].checked;
    }
    // Stops the player where it is. The player puts its play button over a movie it pauses; a
    // stopped movie shows its frame alone, as in Flash.
    function suspend() {
        api.suspend();
        s.suspended = true;
        if (inner && inner.playButton)
            inner.playButton.style.display = 'none';
    }
    function setRootPlaying(want) {
        if (!api)
            return;
        watch();
        const items = menuItems();
        const i = playIndex(items);
        if ((want || i >= 0) && s.suspended) {
            api.resume();
            s.suspended = false;
        }
        if (i >= 0) {
            if (!!items[i].checked !== want) {
                try { inner.instance.run_context_menu_callback(i); } catch (e) { }
            }
        } else if (!want) {
            suspend();
        }
        s.playing = want;
        s.anchorT = performance.now();
        // Played on from the last frame, the timeline starts again at the first.
        s.anchorF = want && s.o && s.frame >= s.o.frames - 1 ? -1 : s.frame;
    }

    // Whether the first frame of the movie has run.
    function firstShown(o) {
        return !!o && s.loaded && (o.markers ? s.seen : performance.now() - s.loadedAt >= 1000 / Math.max(o.rate, 1));
    }

    // Shows the stage once the movie's first frame has run (or, should that never be told, after a
    // second), and tells the control when that picture has reached the screen: the stage of a
    // movie still loading is empty, and the page would show what lies behind it.
    function showWhenDrawn(o, tries) {
        if (s.o !== o || !s.loaded)
            return;
        if (!firstShown(o) && tries < 50) {
            setTimeout(() => showWhenDrawn(o, tries + 1), 20);
            return;
        }
        stage.style.visibility = 'visible';
        // The frame after next has been drawn with the stage shown.
        frame(() => frame(() => {
            if (s.o === o && s.loaded)
                post({ ev: 'drawn', gen: s.gen });
        }));
    }

    // Stops the main timeline once its first frame has run: stopped earlier, Ruffle leaves the
    // stage empty. Stopped before that frame was shown, the movie holds it: a busy player may have
    // run on a few frames in the meantime, and Rewind takes the timeline back and stops it there.
    function stopWhenShown(o, tries) {
        if (s.o !== o || !s.loaded || s.want)
            return;
        if (firstShown(o) || tries >= 50) {
            if (s.hold) {
                s.hold = false;
                const items = menuItems();
                const i = playIndex(items);
                if (i >= 0 && items[i + 1].enabled) {  // Rewind is enabled past the first frame
                    try { inner.instance.run_context_menu_callback(i + 1); } catch (e) { }
                    s.traced = 0;
                }
                s.frame = o.markers ? s.traced : 0;
            }
            setRootPlaying(false);
            send();
        } else {
            setTimeout(() => stopWhenShown(o, tries + 1), 20);
        }
    }

    function onTrace(text) {
        if (!s.loaded || typeof text !== 'string' || !text.startsWith('\u0001kv_frame '))
            return;
        const o = s.o;
        s.traced = Math.max(0, (parseInt(text.substring(10), 10) || 1) - 1);
        s.frame = s.hold ? 0 : s.traced;  // held: frames run before the stop are taken back
        s.lastMarker = performance.now();
        s.stalled = false;
        s.playing = !s.suspended && s.want;
        // Played before the first frame ran, a copy made to start stopped has just stopped itself.
        if (!s.seen && o.holdInjected && s.want)
            setTimeout(() => { if (s.o === o && s.want) { setRootPlaying(true); send(); } }, 0);
        s.seen = true;
        if (!s.want)  // stopped before its first frame, or the player went on by itself
            setTimeout(() => stopWhenShown(o, 0), 0);
        if (o.frames > 1 && s.frame >= o.frames - 1) {
            // The player's own code is running: switch the timeline once it has returned.
            if (o.loopOff && o.stopInjected) {
                s.playing = false;
                setTimeout(() => restAtTheEnd(o), 0);
            } else if (o.loopOff)
                setTimeout(() => {
                    // A busy player may have run on past the end: then stop at the next round's end.
                    if (s.o === o && o.loopOff && s.frame >= o.frames - 1) {
                        setRootPlaying(false);
                        send();
                    }
                }, 0);
            else if (o.stopInjected)
                setTimeout(() => { if (s.o === o && !o.loopOff && s.want) { setRootPlaying(true); send(); } }, 0);
        }
        send();
    }

    // A movie that has played to its end and stopped there keeps its last frame on the screen, but
    // the player stops working: it would otherwise draw that frame again and again. Play (or Stop,
    // as in Flash, whose clips go on) takes it up again.
    function restAtTheEnd(o) {
        if (s.o !== o || !s.loaded || s.suspended || s.frame < o.frames - 1)
            return;
        suspend();
        s.playing = false;
        send();
        holdFrames();
    }

    // The movie's state is followed while it may change: not while there is none, nor once the
    // player rests at the end of a movie that wants to play on (nothing moves until a command).
    function watch() {
        releaseFrames();
        if (!watching)
            watching = setInterval(poll, 50);
    }
    function atRest() {
        return !s.loaded || !s.o || !s.o.gen || (s.suspended && s.want);
    }

    function poll() {
        if (atRest()) {
            clearInterval(watching);
            watching = 0;
            return;
        }
        const o = s.o, now = performance.now();
        const period = 1000 / Math.max(o.rate, 1);
        if (s.suspended) {
            // Stopped as a whole for want of a timeline to stop: stop just the timeline once it can.
            if (!s.want && now - s.lastQuery > 250) {
                s.lastQuery = now;
                if (rootPlaying() !== null)
                    setRootPlaying(false);
            }
            s.playing = false;
        } else if (o.frames <= 1) {
            s.playing = s.want && !o.stopInjected;
        } else if (o.markers) {
            // Frames report themselves; when they stop coming, ask whether the timeline stopped.
            if (now - s.lastMarker > Math.max(3 * period, 250) && now - s.lastQuery > 1000 && !s.stalled) {
                s.lastQuery = now;
                const r = rootPlaying();
                s.playing = r === null ? false : r;
                s.stalled = !s.playing;
            }
        } else {
            // No frame reports (ActionScript 3): the frame follows from the playing time.
            if (now - s.lastQuery > 250) {
                s.lastQuery = now;
                const r = rootPlaying();
                const playing = r === null ? true : r;
                if (playing && !s.playing) {
                    s.anchorT = now;
                    s.anchorF = s.frame;
                }
                s.playing = playing;
            }
            if (s.playing) {
                const f = s.anchorF + Math.floor((now - s.anchorT) / period);
                if (o.loopOff && f >= o.frames - 1) {
                    s.frame = o.frames - 1;
                    setRootPlaying(false);
                } else {
                    s.frame = ((f % o.frames) + o.frames) % o.frames;
                }
            }
        }
        send();
    }

    function load(o) {
        queue = queue.then(async () => {
            releaseFrames();
            s.gen = o.gen;
            s.o = o;
            s.loaded = false;
            s.want = o.play;
            if (typeof o.cmd === 'number')
                s.cmd = o.cmd;
            s.suspended = false;
            s.playing = false;
            s.frame = 0;
            s.stalled = false;
            s.seen = false;
            s.hold = !o.play;
            s.traced = 0;
            s.sent = '';
            stage.style.visibility = 'hidden';
            await api.load({
                url: o.url, base: o.base, autoplay: 'on', backgroundColor: o.background || null, scale: o.scale,
                letterbox: 'off', unmuteOverlay: 'hidden', splashScreen: false,
                contextMenu: 'off', menu: true, warnOnUnsupportedContent: false, allowScriptAccess: false,
                openUrlMode: 'deny', allowNetworking: 'all', showSwfDownload: false,
                maxExecutionDuration: 15, logLevel: 'error', preferredRenderer: renderer
            });
            api.traceObserver = onTrace;
            // Later loads go straight to the renderer that worked.
            if (!renderer && inner && inner.instance) {
                const name = String(inner.instance.renderer_name());
                if (['webgpu', 'wgpu-webgl', 'webgl', 'canvas'].includes(name))
                    renderer = name;
            }
        }).catch((e) => fail(e && e.message ? e.message : e));
    }

    // Drops the movie: the player instance goes, the page and Ruffle's compiled code stay.
    function unload() {
        queue = queue.then(() => {
            releaseFrames();
            s.gen = 0;
            s.o = null;
            s.loaded = false;
            stage.style.visibility = 'hidden';
            if (inner && typeof inner.destroy === 'function')
                inner.destroy();
            else
                api.suspend();
        }).catch(() => { });
    }

    function onMetadata() {
        if (!s.o || !s.o.gen) {
            if (!ready) {
                ready = true;
                post({ ev: 'ready' });
            }
            return;
        }
        const m = api.metadata || {};
        s.loaded = true;
        s.lastMarker = s.anchorT = performance.now();
        s.anchorF = 0;
        s.playing = s.want;
        watch();
        post({
            ev: 'loaded', gen: s.gen, width: m.width, height: m.height, frames: m.numFrames, rate: m.frameRate,
            background: m.backgroundColor || '', as3: !!m.isActionScript3
        });
        s.loadedAt = performance.now();
        showWhenDrawn(s.o, 0);
        if (!s.want)
            stopWhenShown(s.o, 0);
        send();
    }

    window.kv = {
        load: (o) => load(o),
        unload: () => unload(),
        play: (a) => {
            s.cmd = a.cmd;
            s.want = true;
            s.hold = false;
            if (s.loaded)
                setRootPlaying(true);
            s.playing = true;
            send();
        },
        stop: (a) => {
            s.cmd = a.cmd;
            if (!firstShown(s.o))
                s.hold = true;
            s.want = false;
            s.playing = false;
            stopWhenShown(s.o, 0);
            send();
        },
        setLoop: (a) => { if (s.o) s.o.loopOff = !a.loop; },
    };

    window.addEventListener('DOMContentLoaded', () => {
        stage = document.getElementById('stage');
        if (!window.RufflePlayer.newest) {
            post({ ev: 'broken', message: 'the Ruffle player could not be loaded' });
            return;
        }
        player = window.RufflePlayer.newest().createPlayer();
        stage.appendChild(player);
        api = player.ruffle();
        player.addEventListener('loadedmetadata', onMetadata);
        if (inner) {
            WeakMap.prototype.set = weakSet;
            const panic = inner.panic.bind(inner);
            inner.panic = (e) => { fail(e && e.message ? e.message : e, true); panic(e); };
            const failed = inner.displayRootMovieDownloadFailedMessage.bind(inner);
            inner.displayRootMovieDownloadFailedMessage = (...a) => { fail('the movie could not be read'); failed(...a); };
        }
        console.log('inner player ' + (inner ? 'found' : 'missing'));
        // Warm up: a blank movie makes Ruffle compile its WebAssembly and find a renderer.
        load({ gen: 0, url: 'blank.swf', scale: 'showAll', play: false });
    });
})();
</script>
<script src="ruffle/ruffle.js"></script>
</head>
<body><div id="stage"></div></body></html>
)KVHTML";
}

}  // namespace platform
