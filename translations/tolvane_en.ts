<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>EmergencyBanner</name>
    <message>
        <source>【演练】</source>
        <translation>[DRILL]</translation>
    </message>
    <message>
        <source>【紧急】</source>
        <translation>[EMERGENCY]</translation>
    </message>
    <message>
        <source>%1 %2 已解除，正在播放解除通知</source>
        <translation>%1 %2 is over: playing the all-clear notice</translation>
    </message>
    <message>
        <source>%1 紧急广播：%2    开始时间 %3</source>
        <translation>%1 Emergency broadcast: %2    started at %3</translation>
    </message>
</context>
<context>
    <name>EmergencyPresetWindow</name>
    <message>
        <source>紧急广播预案</source>
        <translation>Emergency presets</translation>
    </message>
    <message>
        <source>例如：火警疏散</source>
        <translation>e.g. Fire evacuation</translation>
    </message>
    <message>
        <source>不选文件则只朗读文字</source>
        <translation>Without a file only the text is read aloud</translation>
    </message>
    <message>
        <source>朗读的文字，例如：请全体师生立即疏散。</source>
        <translation>Text read aloud, e.g. All students and staff evacuate now.</translation>
    </message>
    <message>
        <source>先播放警报音</source>
        <translation>Play the alarm tone first</translation>
    </message>
    <message>
        <source>连续播放，不停顿</source>
        <translation>Continuously, without a pause</translation>
    </message>
    <message>
        <source>每 </source>
        <translation>Every </translation>
    </message>
    <message>
        <source> 分钟重复一次</source>
        <translation> minutes</translation>
    </message>
    <message>
        <source>解除时朗读的文字，例如：警报解除。</source>
        <translation>Text read at the all-clear, e.g. The alarm is over.</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>声音文件：</source>
        <translation>Sound file:</translation>
    </message>
    <message>
        <source>朗读文字：</source>
        <translation>Text to read:</translation>
    </message>
    <message>
        <source>重复：</source>
        <translation>Repeat:</translation>
    </message>
    <message>
        <source>解除声音文件：</source>
        <translation>All-clear sound file:</translation>
    </message>
    <message>
        <source>解除朗读文字：</source>
        <translation>All-clear text:</translation>
    </message>
    <message>
        <source>选择声音文件</source>
        <translation>Choose a sound file</translation>
    </message>
    <message>
        <source>声音文件 (*.mp3 *.wav);;所有文件 (*)</source>
        <translation>Sound files (*.mp3 *.wav);;All files (*)</translation>
    </message>
</context>
<context>
    <name>EmergencyPrompt</name>
    <message>
        <source>紧急广播</source>
        <translation>Emergency</translation>
    </message>
    <message>
        <source>确定要开始紧急广播吗？铃声和音乐将停止。</source>
        <translation>Start the emergency broadcast? Bells and music will stop.</translation>
    </message>
    <message>
        <source>演练</source>
        <translation>Drill</translation>
    </message>
    <message>
        <source>开始紧急广播</source>
        <translation>Start emergency broadcast</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>演练记录…</source>
        <translation>Drill records…</translation>
    </message>
    <message>
        <source>预案设置…</source>
        <translation>Presets…</translation>
    </message>
    <message>
        <source>编辑紧急广播的名称、声音和文字（需要密码）</source>
        <translation>Edit the emergency broadcasts&apos; names, sounds and texts (needs the password)</translation>
    </message>
</context>
<context>
    <name>EmergencyRecord</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>重复</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>解除</source>
        <translation>All-clear</translation>
    </message>
    <message>
        <source>演练记录</source>
        <translation>Drill records</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>演练</source>
        <translation>Drill</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>导出演练记录</source>
        <translation>Export drill records</translation>
    </message>
    <message>
        <source>演练记录.csv</source>
        <translation>drill-records.csv</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>无法写入文件：</source>
        <translation>Cannot write the file: </translation>
    </message>
    <message>
        <source>演练记录已导出到 </source>
        <translation>Drill records exported to </translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>目录</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>回到说明的目录</source>
        <translation>Back to the manual&apos;s contents</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>回到刚才看的地方</source>
        <translation>Back to where you were reading</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Tolvane 使用说明</source>
        <translation>Tolvane manual</translation>
    </message>
</context>
<context>
    <name>QtDialogs</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>Tfplayer</name>
    <message>
        <source>已锁定</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>天气状况，锁定状态下不能更改</source>
        <translation>Weather; cannot be changed while locked</translation>
    </message>
    <message>
        <source>锁定状况下不能更改</source>
        <translation>Cannot be changed while locked</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>编辑作息时间表</source>
        <translation>Edit timetables</translation>
    </message>
    <message>
        <source>校历</source>
        <translation>School calendar</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>帮助主题</source>
        <translation>Help topics</translation>
    </message>
    <message>
        <source>每日提示</source>
        <translation>Tip of the day</translation>
    </message>
    <message>
        <source>解锁后选择相关时间表</source>
        <translation>Unlock to choose the timetable</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>紧急广播</source>
        <translation>Emergency</translation>
    </message>
    <message>
        <source>紧急广播：封闭校园、火警、地震疏散及演练</source>
        <translation>Emergency broadcast: lockdown, fire, earthquake evacuation and drills</translation>
    </message>
    <message>
        <source>播放音量</source>
        <translation>Playback volume</translation>
    </message>
    <message>
        <source>播放进度</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>检查不能播放的音乐文件</source>
        <translation>Check for music files that cannot be played</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>歌名</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>双击或右键操作</source>
        <translation>Double-click or right-click</translation>
    </message>
    <message>
        <source>列表框</source>
        <translation>List</translation>
    </message>
    <message>
        <source>默认目录</source>
        <translation>Default folder</translation>
    </message>
    <message>
        <source>定时目录</source>
        <translation>Timed folder</translation>
    </message>
    <message>
        <source>添加歌曲</source>
        <translation>Add songs</translation>
    </message>
    <message>
        <source>单曲播放</source>
        <translation>Play once</translation>
    </message>
    <message>
        <source>单曲循环</source>
        <translation>Repeat one</translation>
    </message>
    <message>
        <source>顺序播放</source>
        <translation>In order</translation>
    </message>
    <message>
        <source>随机播放</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>删除歌曲</source>
        <translation>Remove song</translation>
    </message>
    <message>
        <source>删除全部</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>上 一 首</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下 一 首</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>选择目录</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>增加铃声</source>
        <translation>Add bell</translation>
    </message>
    <message>
        <source>手动试听</source>
        <translation>Listen now</translation>
    </message>
    <message>
        <source>临时变更作息时间</source>
        <translation>Shift today&apos;s times</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>播放记录</source>
        <translation>Play log</translation>
    </message>
    <message>
        <source>打开播放记录：每次播放的时间和结果</source>
        <translation>Open the play log: the time and result of every play</translation>
    </message>
    <message>
        <source>点击查看播放记录</source>
        <translation>Click to see the play log</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>显示Tolvane (&amp;S)</source>
        <translation>&amp;Show Tolvane</translation>
    </message>
    <message>
        <source>隐藏Tolvane (&amp;H)</source>
        <translation>&amp;Hide Tolvane</translation>
    </message>
    <message>
        <source>帮助 (&amp;P)</source>
        <translation>Hel&amp;p</translation>
    </message>
    <message>
        <source>退出 (&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>紧急广播 (&amp;E)</source>
        <translation>&amp;Emergency</translation>
    </message>
    <message>
        <source>播放记录 (&amp;L)</source>
        <translation>Play &amp;log</translation>
    </message>
    <message>
        <source>铃声未响</source>
        <translation>A bell did not ring</translation>
    </message>
    <message>
        <source> - 紧急广播：</source>
        <translation> - Emergency: </translation>
    </message>
    <message>
        <source>Tolvane - 打铃已暂停</source>
        <translation>Tolvane - bells paused</translation>
    </message>
</context>
</TS>
