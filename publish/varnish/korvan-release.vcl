# korvan-publish's OUT_DIR served through Varnish, in front of the origin that
# holds it: nginx serving OUT_DIR with korvan-release.conf, or an object store
# into which "korvan-publish push" uploaded it. Set the origin below, then run
#
#     varnishd -a :80 -f /path/to/korvan-release.vcl -s malloc,1g
#
# The launcher asks for /1/resinfo-release130.txt at every start, then for
# files of the release folder it names, which never change once named. So:
# release files are kept for a year, the texts in 1/ for 2 s, a missing file
# for at most 5 s. Nothing is compressed or unpacked on the way: the launcher
# offers gzip but reads every body as it is, and the .gz archives are bytes.
vcl 4.1;

# ---- origin: begin (the one part to set for a site) ----
# Where OUT_DIR is served: the host and port of nginx or of the store's proxy.
backend origin {
    .host = "127.0.0.1";
    .port = "8080";
}

# Where OUT_DIR lies on the origin, put before each path: nothing for nginx
# serving OUT_DIR as its root ("set bereq.url = bereq.url;"), the container's
# path for Swift ("/v1/AUTH_<account>/<container>"), the bucket's for an S3
# endpoint addressed by path ("/<bucket>").
sub korvan_origin_path {
    set bereq.url = "/v1/AUTH_test/cdn" + bereq.url;
}
# ---- origin: end ----

sub vcl_recv {
    # Players only read; nothing else is passed on to the origin.
    if (req.method != "GET" && req.method != "HEAD") {
        return (synth(405));
    }
    # The launcher sends no query: one cache entry per file, and no store API
    # (listings, manifests) reachable through the edge.
    set req.url = regsub(req.url, "[?#].*$", "");
    # Unfinished release folders, the publisher's counter and its lock are not for players.
    if (req.url ~ "/releases/\.tmp-" || req.url ~ "/korvan-publish\.(state|lock)$") {
        return (synth(404));
    }
    # One variant of every file, whatever the client accepts.
    unset req.http.Accept-Encoding;
    unset req.http.Cookie;
    unset req.http.Authorization;
    return (hash);
}

sub vcl_backend_fetch {
    # Asked without Accept-Encoding, the origin sends every file as it stores it.
    unset bereq.http.Accept-Encoding;
    call korvan_origin_path;
}

sub vcl_backend_response {
    set beresp.do_gzip = false;
    set beresp.do_gunzip = false;
    # An origin asked without Accept-Encoding that still names a Content-Encoding
    # names how the stored bytes are packed (the archives are gzip files): they
    # go out as they are, and the launcher must never see the header.
    unset beresp.http.Content-Encoding;
    # bereq.url holds the origin path here: the patterns match its end.
    if (bereq.url ~ "/releases/[0-9]{6,}-[0-9a-f]{12}/[^/]" && beresp.status == 200) {
        set beresp.ttl = 365d;
        set beresp.http.Cache-Control = "public, max-age=31536000, immutable";
        return (deliver);
    }
    if (bereq.url ~ "/1/[^/]+\.txt$" && (beresp.status == 200 || beresp.status == 404)) {
        # Asked again at most every 2 s, however many players start at once;
        # anyone behind the edge asks every time.
        set beresp.ttl = 2s;
        set beresp.grace = 0s;
        set beresp.http.Cache-Control = "no-cache";
        return (deliver);
    }
    # A missing file: 404, or 403 from an S3 bucket that does not let anyone list it.
    if (beresp.status == 404 || beresp.status == 403) {
        set beresp.ttl = 5s;
        set beresp.grace = 0s;
        set beresp.http.Cache-Control = "no-cache";
        return (deliver);
    }
    if (beresp.status >= 500) {
        # Not remembered, and the next request is not held behind this one.
        set beresp.ttl = 1s;
        set beresp.uncacheable = true;
        return (deliver);
    }
}
