# bash completion for clipwagon(1): its options, commands and their words, the option names
# `clipwagon option list` shows, and the names of the sources and shows in the settings. The
# listings are read only: completing never changes the settings.

# Sets COMPREPLY to those of the arguments that begin with the word being completed, quoted for
# the shell: escaped as they stand, or left as they are inside a quote the user opened.
_clipwagon_reply() {
    local cur=${COMP_WORDS[COMP_CWORD]} quote= word quoted
    case $cur in
        \"* | \'*) quote=${cur:0:1} cur=${cur:1} ;;
        *) cur=${cur//\\/} ;;
    esac
    COMPREPLY=()
    for word in "$@"; do
        [[ $word == "$cur"* ]] || continue
        if [[ -n $quote ]]; then
            COMPREPLY+=("$word")
        else
            printf -v quoted %q "$word"
            COMPREPLY+=("$quoted")
        fi
    done
}

# Calls _clipwagon_reply with the lines a listing prints, up to its first tab or " = ".
_clipwagon_reply_listed() {
    local line names=()
    while IFS= read -r line; do
        line=${line%%$'\t'*}
        names+=("${line%% = *}")
    done < <(clipwagon "$@" 2>/dev/null)
    _clipwagon_reply "${names[@]}"
}

# Leaves the word to readline's own completion of file and folder names.
_clipwagon_files() {
    COMPREPLY=()
    compopt -o default 2>/dev/null
}

_clipwagon() {
    local cword=$COMP_CWORD
    local prev=${COMP_WORDS[cword - 1]}
    local command="${COMP_WORDS[1]} ${COMP_WORDS[2]}"

    if ((cword == 1)); then
        _clipwagon_reply source show option status failed serve \
            /START --start --headless --sync-ipod --version --help
        return
    fi
    if ((cword == 2)); then
        case $prev in
            source) _clipwagon_reply list show add remove ;;
            show) _clipwagon_reply list set feed ;;
            option) _clipwagon_reply list set ;;
            failed) _clipwagon_reply retry ;;
            serve) _clipwagon_reply pair devices forget ;;
            --sync-ipod) _clipwagon_files ;;
        esac
        return
    fi

    case $command in
        "source show" | "source remove")
            ((cword == 3)) && _clipwagon_reply_listed source list
            ;;
        "source add")
            case $prev in
                --type) _clipwagon_reply "TV show" Movie "Music Video" "Home Movie" Other ;;
                --recorder)
                    _clipwagon_reply SageTV "Windows Media Center Edition" BeyondTV TiVo \
                        Tvheadend Jellyfin/Emby "Plex DVR" HDHomeRun MythTV Other
                    ;;
                --subfolders) _clipwagon_reply yes no ;;
                --codec) _clipwagon_reply mpeg4 h264 phone tv ;;
                --quality) _clipwagon_reply good better best ;;
                --resolution) _clipwagon_reply 320x240 480x320 720p 1080p ;;
                --commercials) _clipwagon_reply leave mark cut ;;
                --copy | --captions) _clipwagon_reply yes no ;;
                --mask) ;;
                *)
                    if ((cword == 4)); then
                        _clipwagon_files
                    elif ((cword > 4)); then
                        _clipwagon_reply --type --recorder --mask --subfolders --codec \
                            --quality --resolution --commercials --copy --captions
                    fi
                    ;;
            esac
            ;;
        "show set")
            case $prev in
                --keep-all | --podcast) _clipwagon_reply yes no ;;
                --artwork) _clipwagon_files ;;
                --quota) ;;
                *)
                    if ((cword == 3)); then
                        _clipwagon_reply_listed show list
                    else
                        _clipwagon_reply --quota --keep-all --podcast --artwork --yes
                    fi
                    ;;
            esac
            ;;
        "show feed")
            ((cword == 3)) && _clipwagon_reply_listed show list
            ;;
        "option set")
            if ((cword == 3)); then
                _clipwagon_reply_listed option list
            elif ((cword == 4)); then
                # yes or no for the options whose value is one of them now
                local line
                while IFS= read -r line; do
                    [[ ${line%% = *} == "$prev" ]] || continue
                    case ${line#* = } in
                        yes* | no*) _clipwagon_reply yes no ;;
                    esac
                done < <(clipwagon option list 2>/dev/null)
            else
                _clipwagon_reply --yes
            fi
            ;;
        "serve forget")
            if ((cword == 3)); then
                # the IDs of the paired browsers, and --all
                local ids
                ids=$(clipwagon serve devices 2>/dev/null | awk '$1 ~ /^[0-9a-f]+$/ {print $1}')
                _clipwagon_reply --all $ids
            fi
            ;;
        "failed retry")
            if [[ ${COMP_WORDS[cword]} == -* ]]; then
                _clipwagon_reply --all
            else
                _clipwagon_files
            fi
            ;;
    esac
}

complete -F _clipwagon clipwagon
