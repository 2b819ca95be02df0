<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AlertsPage</name>
    <message>
        <source>smtp.example.com，留空则不发邮件</source>
        <translation>smtp.example.com; empty: no e-mail</translation>
    </message>
    <message>
        <source>不加密</source>
        <translation>No encryption</translation>
    </message>
    <message>
        <source>留空则不登录</source>
        <translation>Empty: no login</translation>
    </message>
    <message>
        <source>密码文件 (chmod 600)，或环境变量 TOLVANE_SMTP_PASSWORD</source>
        <translation>Password file (chmod 600), or the environment variable TOLVANE_SMTP_PASSWORD</translation>
    </message>
    <message>
        <source>多个收件人用逗号分开</source>
        <translation>Separate several recipients with commas</translation>
    </message>
    <message>
        <source>https://...，留空则不用</source>
        <translation>https://...; empty: none</translation>
    </message>
    <message>
        <source>密钥文件 (chmod 600)，或环境变量 TOLVANE_WEBHOOK_SECRET</source>
        <translation>Secret file (chmod 600), or the environment variable TOLVANE_WEBHOOK_SECRET</translation>
    </message>
    <message>
        <source>留空则用系统的证书</source>
        <translation>Empty: the system&apos;s certificates</translation>
    </message>
    <message>
        <source>hh:nn，留空则不发</source>
        <translation>hh:nn; empty: no report</translation>
    </message>
    <message>
        <source>SMTP 服务器</source>
        <translation>SMTP server</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码文件</source>
        <translation>Password file</translation>
    </message>
    <message>
        <source>发件人</source>
        <translation>From</translation>
    </message>
    <message>
        <source>收件人</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Webhook 网址</source>
        <translation>Webhook URL</translation>
    </message>
    <message>
        <source>Webhook 密钥文件</source>
        <translation>Webhook secret file</translation>
    </message>
    <message>
        <source>CA 证书文件</source>
        <translation>CA certificate file</translation>
    </message>
    <message>
        <source>每日报告时间</source>
        <translation>Daily report at</translation>
    </message>
    <message>
        <source>本机名称</source>
        <translation>This PC&apos;s name</translation>
    </message>
    <message>
        <source>哪些事件发到哪里</source>
        <translation>Which events go where</translation>
    </message>
    <message>
        <source>邮件</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>发送测试</source>
        <translation>Send a test</translation>
    </message>
    <message>
        <source>测试成功: </source>
        <translation>Test sent: </translation>
    </message>
    <message>
        <source>测试失败: </source>
        <translation>Test failed: </translation>
    </message>
    <message>
        <source>保存成功! 一分钟内生效。</source>
        <translation>Saved! Takes effect within a minute.</translation>
    </message>
    <message>
        <source>报告时间不对，请填写 hh:nn，例如 17:30，或留空</source>
        <translation>The report time is wrong: enter hh:nn, e.g. 17:30, or leave it empty</translation>
    </message>
    <message>
        <source>SMTP 端口应在 1 到 65535 之间</source>
        <translation>The SMTP port must be between 1 and 65535</translation>
    </message>
    <message>
        <source>正在发送测试消息…</source>
        <translation>Sending a test message…</translation>
    </message>
</context>
<context>
    <name>AutostartPage</name>
    <message>
        <source>开机自动运行本软件</source>
        <translation>Start this program when the computer starts</translation>
    </message>
    <message>
        <source>注意：设置开机运行本软件，部分杀毒软件会提示是否要阻止，选择允许即可。 </source>
        <translation>Note: some virus scanners ask whether to block a program that starts with the computer; choose Allow. </translation>
    </message>
    <message>
        <source>保存成功!</source>
        <translation>Saved!</translation>
    </message>
    <message>
        <source>开机运行设置未能保存：</source>
        <translation>The start-up setting could not be saved: </translation>
    </message>
</context>
<context>
    <name>BackupRestoreWindow</name>
    <message>
        <source>选择一个备份 (每天自动备份一次):</source>
        <translation>Choose a backup (one is made automatically each day):</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>恢复备份</source>
        <translation>Restore a backup</translation>
    </message>
</context>
<context>
    <name>CalendarWindow</name>
    <message>
        <source>设置日期</source>
        <translation>Set dates</translation>
    </message>
    <message>
        <source>（不打铃、不放音乐）</source>
        <translation> (no bells, no music)</translation>
    </message>
    <message>
        <source>（改用另一张作息时间表）</source>
        <translation> (another timetable)</translation>
    </message>
    <message>
        <source>（按另一天的星期上课）</source>
        <translation> (classes as on another weekday)</translation>
    </message>
    <message>
        <source>例如：国庆节</source>
        <translation>e.g. National Day</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除这些日期的设置</source>
        <translation>Delete these dates&apos; settings</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>From</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>To</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>作息时间表</source>
        <translation>Timetable</translation>
    </message>
    <message>
        <source>按星期几上课</source>
        <translation>Classes as on</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>从 ICS 文件导入节假日…</source>
        <translation>Import holidays from an ICS file…</translation>
    </message>
    <message>
        <source>全年列表</source>
        <translation>The whole year</translation>
    </message>
    <message>
        <source> 年</source>
        <translation> </translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>星期</source>
        <translation>Weekday</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>What</translation>
    </message>
    <message>
        <source>作息期与轮换周</source>
        <translation>Terms and rotations</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>预览今天和未来 7 天会怎样打铃</source>
        <translation>Preview how the bells ring today and in the next 7 days</translation>
    </message>
    <message>
        <source>校历没有导入，什么也没有写入：</source>
        <translation>The calendar was not imported; nothing was written: </translation>
    </message>
    <message>
        <source>%1 %2：</source>
        <translation>%1 %2: </translation>
    </message>
    <message>
        <source>不播音，全天不打铃</source>
        <translation>No broadcast: no bells all day</translation>
    </message>
    <message>
        <source>按“%1”打铃</source>
        <translation>Bells of &quot;%1&quot;</translation>
    </message>
    <message>
        <source>，按%1上课</source>
        <translation>, classes as on %1</translation>
    </message>
    <message>
        <source>（指定的“%1”已不存在）</source>
        <translation>(the timetable &quot;%1&quot; no longer exists)</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>&#x3000;</source>
        <translation>   </translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>确定删除 %1 的全部校历设置？这些日期将按平常的作息打铃。</source>
        <translation>Delete every calendar setting of %1? These dates will ring the usual bells.</translation>
    </message>
    <message>
        <source>%1 没有校历设置</source>
        <translation>%1 has no calendar settings</translation>
    </message>
    <message>
        <source>正在导入… %p%</source>
        <translation>Importing… %p%</translation>
    </message>
    <message>
        <source>文件中没有可导入的全天事件，未导入。
</source>
        <translation>The file has no all-day events to import; nothing was imported.
</translation>
    </message>
    <message>
        <source>

确定导入？</source>
        <translation>

Import?</translation>
    </message>
    <message>
        <source>校历</source>
        <translation>School calendar</translation>
    </message>
</context>
<context>
    <name>ChangeRecordWindow</name>
    <message>
        <source>操作记录</source>
        <translation>Record of changes</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>操作者</source>
        <translation>Who</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>From</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>What</translation>
    </message>
    <message>
        <source>修改前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>修改后</source>
        <translation>After</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>导出操作记录</source>
        <translation>Export the record of changes</translation>
    </message>
    <message>
        <source>操作记录.csv</source>
        <translation>changes.csv</translation>
    </message>
    <message>
        <source>文件不能写入: </source>
        <translation>The file cannot be written: </translation>
    </message>
</context>
<context>
    <name>DayPlan</name>
    <message>
        <source>开始时间</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>歌曲或列表</source>
        <translation>Song or list</translation>
    </message>
    <message>
        <source>一</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>二</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>三</source>
        <translation>We</translation>
    </message>
    <message>
        <source>四</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>五</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>六</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>日</source>
        <translation>Su</translation>
    </message>
    <message>
        <source>播放方式</source>
        <translation>Play mode</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>环境</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>点右键操作</source>
        <translation>Right-click for actions</translation>
    </message>
    <message>
        <source>今日不响</source>
        <translation>Not today</translation>
    </message>
    <message>
        <source>今天是晴天模式，此项只在雨天播放</source>
        <translation>Today is a sunny day: this bell rings only on rainy days</translation>
    </message>
    <message>
        <source>今天是雨天模式，此项只在晴天播放</source>
        <translation>Today is a rainy day: this bell rings only on sunny days</translation>
    </message>
    <message>
        <source>此项今天(星期%1)不播放</source>
        <translation>This bell does not ring today (%1)</translation>
    </message>
    <message>
        <source>区域</source>
        <translation>Zones</translation>
    </message>
    <message>
        <source>播放区域：</source>
        <translation>Zones: </translation>
    </message>
</context>
<context>
    <name>DuckingBox</name>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source> 毫秒</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>背景音乐避让</source>
        <translation>Music steps aside</translation>
    </message>
    <message>
        <source>打铃、朗读或电台时背景音乐降低音量（或暂停），结束后恢复；不选则背景音乐停止</source>
        <translation>While a bell, a reading or a station sounds, the music is lowered (or paused) and comes back afterwards; unticked, the music stops</translation>
    </message>
    <message>
        <source>降低</source>
        <translation>Lower by</translation>
    </message>
    <message>
        <source>渐弱</source>
        <translation>Fade down</translation>
    </message>
    <message>
        <source>保持</source>
        <translation>Hold</translation>
    </message>
    <message>
        <source>渐强</source>
        <translation>Fade up</translation>
    </message>
    <message>
        <source>保存成功!</source>
        <translation>Saved!</translation>
    </message>
</context>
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
    <name>EntryGridModel</name>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>播放时间</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End</translation>
    </message>
    <message>
        <source>歌曲或列表</source>
        <translation>Song or list</translation>
    </message>
    <message>
        <source>一</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>二</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>三</source>
        <translation>We</translation>
    </message>
    <message>
        <source>四</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>五</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>六</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>日</source>
        <translation>Su</translation>
    </message>
    <message>
        <source>播放方式</source>
        <translation>Play mode</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>播放环境</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>播放区域</source>
        <translation>Zones</translation>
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
    <name>ImportPreviewWindow</name>
    <message>
        <source>行</source>
        <translation>Row</translation>
    </message>
    <message>
        <source>不能导入的原因</source>
        <translation>Why it cannot be imported</translation>
    </message>
    <message>
        <source>导入为新名称 (可不填):</source>
        <translation>Import under a new name (optional):</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导入作息时间表</source>
        <translation>Import timetables</translation>
    </message>
</context>
<context>
    <name>OperatingModes</name>
    <message>
        <source>已锁定</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>解锁状态</source>
        <translation>Unlocked</translation>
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
        <source>您确定要切换到雨天模式？</source>
        <translation>Switch to a rainy day?</translation>
    </message>
    <message>
        <source>您确定要切换到晴天模式？</source>
        <translation>Switch to a sunny day?</translation>
    </message>
    <message>
        <source>您确认要暂停打铃系统，确认后将不会自动打铃？</source>
        <translation>Pause the bells? No bell will ring on its own until they run again.</translation>
    </message>
    <message>
        <source>您确定要运行打铃系统？</source>
        <translation>Run the bells?</translation>
    </message>
</context>
<context>
    <name>PasswordPage</name>
    <message>
        <source>注意：系统初始密码为空。 </source>
        <translation>Note: the initial password is empty. </translation>
    </message>
    <message>
        <source>旧密码</source>
        <translation>Old password</translation>
    </message>
    <message>
        <source>新密码</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>Confirm password</translation>
    </message>
</context>
<context>
    <name>PlayLogWindow</name>
    <message>
        <source>播放记录</source>
        <translation>Play log</translation>
    </message>
    <message>
        <source>全部结果</source>
        <translation>All results</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>导出播放记录</source>
        <translation>Export the play log</translation>
    </message>
    <message>
        <source>播放记录.csv</source>
        <translation>play-log.csv</translation>
    </message>
    <message>
        <source>全部时间表</source>
        <translation>All timetables</translation>
    </message>
    <message>
        <source>不能写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>Record of changes</translation>
    </message>
    <message>
        <source>谁在何时从哪里改了什么</source>
        <translation>Who changed what, when and from where</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>程序已经在运行中!</source>
        <translation>The program is already running!</translation>
    </message>
    <message>
        <source> — 演练时钟</source>
        <translation> — rehearsal clock</translation>
    </message>
    <message>
        <source>命令行控制不可用：</source>
        <translation>Command-line control is unavailable: </translation>
    </message>
    <message>
        <source>导出 PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>打铃预览.pdf</source>
        <translation>bell-preview.pdf</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>选择 ICS 日历文件</source>
        <translation>Choose an ICS calendar file</translation>
    </message>
    <message>
        <source>ICS 日历 (*.ics);;所有文件 (*)</source>
        <translation>ICS calendars (*.ics);;All files (*)</translation>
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
    <name>RemotePage</name>
    <message>
        <source>启用网页遥控 (用手机或其他电脑查看和控制打铃)</source>
        <translation>Enable the web page (see and control the bells from a phone or another computer)</translation>
    </message>
    <message>
        <source>地址 127.0.0.1 只允许本机打开；填写本机的局域网地址后，同一网络中的手机也能打开。用程序的密码登录。</source>
        <translation>The address 127.0.0.1 opens the page on this computer only; with this computer&apos;s LAN address, phones on the same network can open it too. Log in with the program&apos;s password.</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>保存成功! 重新启动程序后生效。</source>
        <translation>Saved! Takes effect when the program is started again.</translation>
    </message>
    <message>
        <source>地址不对，请填写 IP 地址，例如 127.0.0.1 或 192.168.1.20</source>
        <translation>The address is wrong: enter an IP address, e.g. 127.0.0.1 or 192.168.1.20</translation>
    </message>
    <message>
        <source>请先在“修改密码”中设置程序的密码，再启用网页遥控：网页用它登录。</source>
        <translation>First set the program&apos;s password under &quot;Password&quot;, then enable the web page: the page logs in with it.</translation>
    </message>
</context>
<context>
    <name>RemoteServer</name>
    <message>
        <source>程序还没有设置密码，不能远程登录。请先在程序的设置中设置一个密码。</source>
        <translation>The program has no password yet, so no one can log in from afar. Set a password in the program&apos;s settings first.</translation>
    </message>
    <message>
        <source>密码错误 !!!</source>
        <translation>Wrong password!</translation>
    </message>
    <message>
        <source>登录失败次数太多，请一分钟后再试</source>
        <translation>Too many failed logins; try again in a minute</translation>
    </message>
    <message>
        <source>这个账户因多次密码错误已被锁定，请管理员重设密码</source>
        <translation>This account is locked after too many wrong passwords; ask an administrator to reset it</translation>
    </message>
    <message>
        <source>您的账户没有这项权限</source>
        <translation>Your account may not do this</translation>
    </message>
    <message>
        <source>请先修改一次性密码</source>
        <translation>Change the one-time password first</translation>
    </message>
</context>
<context>
    <name>SaveButton</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>SchoolYearPanel</name>
    <message>
        <source>（按作息期）</source>
        <translation>(as the term says)</translation>
    </message>
    <message>
        <source>（不限作息期）</source>
        <translation>(any term)</translation>
    </message>
    <message>
        <source>作息期与轮换周</source>
        <translation>Terms and rotations</translation>
    </message>
    <message>
        <source>作息期</source>
        <translation>Terms</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>作息时间表</source>
        <translation>Timetable</translation>
    </message>
    <message>
        <source>如：夏季作息期</source>
        <translation>e.g. Summer term</translation>
    </message>
    <message>
        <source>保存作息期</source>
        <translation>Save term</translation>
    </message>
    <message>
        <source>删除作息期</source>
        <translation>Delete term</translation>
    </message>
    <message>
        <source>轮换周</source>
        <translation>Rotations</translation>
    </message>
    <message>
        <source>A 周的星期一</source>
        <translation>Monday of week A</translation>
    </message>
    <message>
        <source>各周</source>
        <translation>Weeks</translation>
    </message>
    <message>
        <source>如：单双周</source>
        <translation>e.g. Odd and even weeks</translation>
    </message>
    <message>
        <source> 周</source>
        <translation> weeks</translation>
    </message>
    <message>
        <source>%1 周的作息时间表</source>
        <translation>Timetable of week %1</translation>
    </message>
    <message>
        <source>保存轮换周</source>
        <translation>Save rotation</translation>
    </message>
    <message>
        <source>删除轮换周</source>
        <translation>Delete rotation</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>开始 / 结束</source>
        <translation>Start / end</translation>
    </message>
    <message>
        <source>只在作息期</source>
        <translation>Only in term</translation>
    </message>
    <message>
        <source>周数</source>
        <translation>Weeks</translation>
    </message>
    <message>
        <source>各周作息</source>
        <translation>Each week&apos;s timetable</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>按作息期</source>
        <translation>as the term says</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>请先在列表中选中要删除的作息期</source>
        <translation>First select the term to delete in the list</translation>
    </message>
    <message>
        <source>确定删除作息期“%1”？这些日期将按主窗口选定的作息打铃。</source>
        <translation>Delete the term &quot;%1&quot;? Its dates will ring the timetable chosen in the main window.</translation>
    </message>
    <message>
        <source>请先在列表中选中要删除的轮换周</source>
        <translation>First select the rotation to delete in the list</translation>
    </message>
    <message>
        <source>确定删除轮换周“%1”？</source>
        <translation>Delete the rotation &quot;%1&quot;?</translation>
    </message>
</context>
<context>
    <name>ShutdownPage</name>
    <message>
        <source>定时关机</source>
        <translation>Shut down at</translation>
    </message>
    <message>
        <source>关机前五分钟提示</source>
        <translation>Warn five minutes before</translation>
    </message>
    <message>
        <source>本次有效</source>
        <translation>Once only</translation>
    </message>
    <message>
        <source>每次有效</source>
        <translation>Every day</translation>
    </message>
</context>
<context>
    <name>StartupSettings</name>
    <message>
        <source>当前目录</source>
        <translation>Current folder</translation>
    </message>
    <message>
        <source>默认目录</source>
        <translation>Default folder</translation>
    </message>
</context>
<context>
    <name>StorePage</name>
    <message>
        <source>本机文件 (SQLite)</source>
        <translation>A file on this PC (SQLite)</translation>
    </message>
    <message>
        <source>共享服务器 (PostgreSQL)</source>
        <translation>A shared server (PostgreSQL)</translation>
    </message>
    <message>
        <source>默认: 本机</source>
        <translation>Default: this PC</translation>
    </message>
    <message>
        <source>默认: 系统用户名</source>
        <translation>Default: the system user name</translation>
    </message>
    <message>
        <source>(默认)</source>
        <translation>(default)</translation>
    </message>
    <message>
        <source>本打铃电脑的名称</source>
        <translation>The name of this bell PC</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>数据库</source>
        <translation>Database</translation>
    </message>
    <message>
        <source>本机名称</source>
        <translation>This PC&apos;s name</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>数据库名</source>
        <translation>Database name</translation>
    </message>
    <message>
        <source>用户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>保存成功! 重新启动程序后使用新的数据库。</source>
        <translation>Saved! The new database is used when the program is started again.</translation>
    </message>
    <message>
        <source>正在连接，请稍候…</source>
        <translation>Connecting, please wait…</translation>
    </message>
    <message>
        <source>更改在重新启动程序后生效。密码不在此填写：请放在 ~/.pgpass（权限 600）或环境变量 TOLVANE_DB_PASSWORD 中。</source>
        <translation>Changes take effect when the program is started again. The password is not entered here: put it in ~/.pgpass (mode 600) or in the environment variable TOLVANE_DB_PASSWORD.</translation>
    </message>
</context>
<context>
    <name>TFcheckunplay</name>
    <message>
        <source>检查不能播放的音乐文件，以免播放时出错</source>
        <translation>Check for music files that cannot be played, so that nothing fails while playing</translation>
    </message>
    <message>
        <source>如果发现目录里有不能播放的文件请删除，以免播放时出错</source>
        <translation>Delete the files that cannot be played from the folder, so that nothing fails while playing</translation>
    </message>
    <message>
        <source>选择音乐目录     </source>
        <translation>Choose music folder</translation>
    </message>
    <message>
        <source>开始检查(*.WAV;*.MP3)   </source>
        <translation>Start check (*.WAV;*.MP3)</translation>
    </message>
    <message>
        <source>停止检查</source>
        <translation>Stop check</translation>
    </message>
    <message>
        <source>已检查 %v / %m</source>
        <translation>Checked %v / %m</translation>
    </message>
    <message>
        <source>目录中的音乐文件：</source>
        <translation>Music files in the folder:</translation>
    </message>
    <message>
        <source>不能播放的文件：</source>
        <translation>Files that cannot be played:</translation>
    </message>
    <message>
        <source>默认目录</source>
        <translation>Default folder</translation>
    </message>
    <message>
        <source>检查已停止，已检查 %1 / %2。</source>
        <translation>Check stopped after %1 / %2. </translation>
    </message>
    <message>
        <source>已检查的文件中没有发现不能播放的音乐。</source>
        <translation>No unplayable music among the files checked.</translation>
    </message>
    <message>
        <source>（%1 个文件在检查时已不存在，已跳过）</source>
        <translation>(%1 files were gone when checked and were skipped)</translation>
    </message>
    <message>
        <source>以下文件不能播放，请删除!</source>
        <translation>These files cannot be played: delete them!</translation>
    </message>
    <message>
        <source>没有发现不能播放的音乐!</source>
        <translation>No unplayable music found!</translation>
    </message>
</context>
<context>
    <name>TFradio_address</name>
    <message>
        <source>网络广播地址编辑</source>
        <translation>Internet radio addresses</translation>
    </message>
    <message>
        <source>&amp;S.保存</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>保存当前文件</source>
        <translation>Save this file</translation>
    </message>
    <message>
        <source>光标放到那一行即选中那一条，点右键操作</source>
        <translation>Put the cursor on a line to choose it; right-click for actions</translation>
    </message>
    <message>
        <source>试听</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>广播地址已修改，是否保存？</source>
        <translation>The radio addresses have changed. Save them?</translation>
    </message>
    <message>
        <source>以下广播地址是在互联网搜到的，您可以在里面增加修改，一行算一个广播，改好后点“保存”。本版本的电台条目不出声，不能试听。</source>
        <translation>These radio addresses were found on the Internet. Add or change them, one station a line, then click &quot;Save&quot;. Radio entries are silent in this version and cannot be listened to.</translation>
    </message>
</context>
<context>
    <name>TFreadtxt</name>
    <message>
        <source>语音朗读初始化</source>
        <translation>Speech set-up</translation>
    </message>
    <message>
        <source>拖动改变语速</source>
        <translation>Drag to change the speed</translation>
    </message>
    <message>
        <source>拖动改变音量</source>
        <translation>Drag to change the volume</translation>
    </message>
    <message>
        <source>语音初始化</source>
        <translation>Set up speech</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>朗读</source>
        <translation>Read aloud</translation>
    </message>
    <message>
        <source>停顿朗读</source>
        <translation>Pause reading</translation>
    </message>
    <message>
        <source>要让电脑播报语音，请先按“语音初始化”按钮。电脑上没有安装语音库时无法朗读。初始化以后，选择语音引擎，调好语速和音量即可；关闭本窗口时，朗读参数会自动保存。如果初始化失败，请与技术支持联系。</source>
        <translation>To let the computer speak, first press &quot;Set up speech&quot;. Nothing can be read aloud without a voice installed. After the set-up, choose a voice and set its speed and volume; they are saved when this window closes. If the set-up fails, contact your support.</translation>
    </message>
    <message>
        <source>语音引擎:</source>
        <translation>Voice:</translation>
    </message>
    <message>
        <source>语速:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>音量:</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>文本文件(*.TXT)</source>
        <translation>Text files (*.TXT)</translation>
    </message>
</context>
<context>
    <name>TFschedul_add</name>
    <message>
        <source>输入新的作息时间名：</source>
        <translation>Name of the new timetable:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>建立新的作息时间表</source>
        <translation>New timetable</translation>
    </message>
    <message>
        <source>复制新的作息时间表</source>
        <translation>Copy to a new timetable</translation>
    </message>
</context>
<context>
    <name>TFscheduling</name>
    <message>
        <source>新建时间表</source>
        <translation>New timetable</translation>
    </message>
    <message>
        <source>删除当前时间表</source>
        <translation>Delete this timetable</translation>
    </message>
    <message>
        <source>复制为新时间表</source>
        <translation>Copy to new timetable</translation>
    </message>
    <message>
        <source>编辑时间表</source>
        <translation>Edit timetable</translation>
    </message>
    <message>
        <source>恢复备份</source>
        <translation>Restore a backup</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>作息时间表：</source>
        <translation>Timetable:</translation>
    </message>
    <message>
        <source>点此选择列表</source>
        <translation>Click to choose a timetable</translation>
    </message>
    <message>
        <source>此表格不能修改</source>
        <translation>This table cannot be changed</translation>
    </message>
    <message>
        <source>作息时间表 (*.csv *.json)</source>
        <translation>Timetables (*.csv *.json)</translation>
    </message>
    <message>
        <source>导出作息时间表</source>
        <translation>Export timetables</translation>
    </message>
    <message>
        <source>导入作息时间表</source>
        <translation>Import timetables</translation>
    </message>
    <message>
        <source>导出全部作息时间表吗？选“否”只导出 ＂%1＂。</source>
        <translation>Export every timetable? &quot;No&quot; exports only &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>作息时间表编辑</source>
        <translation>Timetables</translation>
    </message>
</context>
<context>
    <name>Tf_password</name>
    <message>
        <source>请输入密码</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>初始密码为空</source>
        <translation>The initial password is empty</translation>
    </message>
    <message>
        <source>输完密码后按Enter</source>
        <translation>Press Enter after the password</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>密码错误 !!!</source>
        <translation>Wrong password!</translation>
    </message>
</context>
<context>
    <name>Tf_shutprompt</name>
    <message>
        <source>关机提醒</source>
        <translation>Shutdown warning</translation>
    </message>
    <message>
        <source>警告:</source>
        <translation>Warning:</translation>
    </message>
    <message>
        <source>计算机将在五分钟之后自动关机，</source>
        <translation>The computer shuts down in five minutes:</translation>
    </message>
    <message>
        <source>请保存自己的资料，以免丢失!</source>
        <translation>save your work so that nothing is lost!</translation>
    </message>
    <message>
        <source>确 定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Tfchangtime</name>
    <message>
        <source>作息时间表临时变更</source>
        <translation>Shift today&apos;s timetable</translation>
    </message>
    <message>
        <source>动作</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>整体临时提前</source>
        <translation>Move all earlier</translation>
    </message>
    <message>
        <source>整体临时推迟</source>
        <translation>Move all later</translation>
    </message>
    <message>
        <source>作息表还原</source>
        <translation>Restore the timetable</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>仅调整此后的铃声</source>
        <translation>Only the bells still to come</translation>
    </message>
    <message>
        <source>勾选后只移动开始时间还没有到的铃声，已开始或已过去的不动</source>
        <translation>When ticked, only bells whose start is still to come move; started or past ones stay</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Tfcheckunplay</name>
    <message>
        <source>选择音乐目录</source>
        <translation>Choose music folder</translation>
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
        <translation>Default</translation>
    </message>
    <message>
        <source>定时目录</source>
        <translation>Timed</translation>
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
    <name>Tfreminder</name>
    <message>
        <source>每日提醒</source>
        <translation>Reminder</translation>
    </message>
    <message>
        <source>上一条</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一条</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>启动时提醒</source>
        <translation>Show at start</translation>
    </message>
</context>
<context>
    <name>Tfschplaymp3</name>
    <message>
        <source>主题和时间</source>
        <translation>Subject and time</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>播放内容</source>
        <translation>What plays</translation>
    </message>
    <message>
        <source>播放单曲</source>
        <translation>One song</translation>
    </message>
    <message>
        <source>播放列表</source>
        <translation>Music list</translation>
    </message>
    <message>
        <source>播放目录 </source>
        <translation>Folder </translation>
    </message>
    <message>
        <source>文本朗读</source>
        <translation>Read a text</translation>
    </message>
    <message>
        <source>选择歌曲</source>
        <translation>Choose song</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>循环播放</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>所选的目录或文本文件</source>
        <translation>The chosen folder or text file</translation>
    </message>
    <message>
        <source>播放方式</source>
        <translation>Play mode</translation>
    </message>
    <message>
        <source>广播地址…</source>
        <translation>Radio addresses…</translation>
    </message>
    <message>
        <source>网络广播地址编辑</source>
        <translation>Internet radio addresses</translation>
    </message>
    <message>
        <source>语音初始化</source>
        <translation>Set up speech</translation>
    </message>
    <message>
        <source>增加列表</source>
        <translation>Add to list</translation>
    </message>
    <message>
        <source>增加到列表</source>
        <translation>Add to the list</translation>
    </message>
    <message>
        <source>退    出</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>如果要进行文本朗读，先要进行语音初始化，设置好语音朗读基本条件。</source>
        <translation>To read a text aloud, set up speech first.</translation>
    </message>
    <message>
        <source>直接在表格中修改或点右键操作</source>
        <translation>Edit in the table or right-click for actions</translation>
    </message>
    <message>
        <source>试听</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>删除记录</source>
        <translation>Delete row</translation>
    </message>
    <message>
        <source>修改歌曲名</source>
        <translation>Change song name</translation>
    </message>
    <message>
        <source>音频文件(*.MP3,*.WAV) (*.MP3 *.WAV *.mp3 *.wav)</source>
        <translation>Audio files (*.MP3 *.WAV *.mp3 *.wav)</translation>
    </message>
    <message>
        <source>文本文件(*.txt) (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>音乐播放计划</source>
        <translation>Music plan</translation>
    </message>
    <message>
        <source>周一</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>周二</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>周三</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>周四</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>周五</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>周六</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>周日</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>默认输出（不分区）</source>
        <translation>Default output (no zones)</translation>
    </message>
    <message>
        <source>区域或区域组的名称，用顿号分开；“全部”为所有区域。目前只有单曲在所选区域播放，目录、列表和朗读仍在默认输出播放</source>
        <translation>Names of zones or zone groups, separated by commas; the built-in all-zones name stands for every zone. For now only single files sound in the chosen zones; directories, lists and readings still play in the default output</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>播放区域</source>
        <translation>Zones</translation>
    </message>
</context>
<context>
    <name>Tfsetting</name>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>定时关机</source>
        <translation>Shut down at</translation>
    </message>
    <message>
        <source>开机运行</source>
        <translation>Start-up</translation>
    </message>
    <message>
        <source>初始音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>时间同步</source>
        <translation>Time sync</translation>
    </message>
    <message>
        <source>网页遥控</source>
        <translation>Web page</translation>
    </message>
    <message>
        <source>共享数据库</source>
        <translation>Shared database</translation>
    </message>
    <message>
        <source>报警通知</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>广播分区</source>
        <translation>Zones</translation>
    </message>
</context>
<context>
    <name>TimeSyncPage</name>
    <message>
        <source>选择服务器 </source>
        <translation>Choose a server </translation>
    </message>
    <message>
        <source>选择网络服务器</source>
        <translation>Choose a time server</translation>
    </message>
    <message>
        <source>或输入本单位的服务器，如 ntp.school.lan 或 10.0.0.1:123</source>
        <translation>or enter your own server, e.g. ntp.school.lan or 10.0.0.1:123</translation>
    </message>
    <message>
        <source>网络时间同步</source>
        <translation>Network time sync</translation>
    </message>
    <message>
        <source>正在与 </source>
        <translation>Synchronising with </translation>
    </message>
    <message>
        <source> 同步时间……</source>
        <translation> …</translation>
    </message>
    <message>
        <source>同步时间错误（</source>
        <translation>Time sync failed (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>同步时间：</source>
        <translation>Time synchronised: </translation>
    </message>
    <message>
        <source>。</source>
        <translation>. </translation>
    </message>
    <message>
        <source>%1 个服务器都无法同步</source>
        <translation>None of the %1 servers could be reached</translation>
    </message>
    <message>
        <source>网络时间同步需要有网络才可以。</source>
        <translation>Network time sync needs a network.</translation>
    </message>
    <message>
        <source>本机已由系统自动同步网络时间（NTP 已开启），无需在此同步。</source>
        <translation>The system already keeps this computer&apos;s time in sync (NTP is on); no sync is needed here.</translation>
    </message>
</context>
<context>
    <name>TimelinePicture</name>
    <message>
        <source>不播音</source>
        <translation>No broadcast</translation>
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
<context>
    <name>Values</name>
    <message>
        <source>全天候</source>
        <translation>All weather</translation>
    </message>
    <message>
        <source>仅晴天</source>
        <translation>Sunny only</translation>
    </message>
    <message>
        <source>仅雨天</source>
        <translation>Rainy only</translation>
    </message>
    <message>
        <source>单曲播放</source>
        <translation>Play once</translation>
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
        <source>播放列表框音乐</source>
        <translation>Music of the list</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Text file: </translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Folder: </translation>
    </message>
    <message>
        <source>电台</source>
        <translation>Station: </translation>
    </message>
</context>
<context>
    <name>VisualiserPanel</name>
    <message>
        <source>形状</source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>圆形</source>
        <translation>Circle</translation>
    </message>
    <message>
        <source>波形</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>光谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>线条</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>立体</source>
        <translation>Solid</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>显示动画</source>
        <translation>Show animation</translation>
    </message>
</context>
<context>
    <name>VolumePage</name>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>此处音量是指运行本软件时设置电脑的音量</source>
        <translation>The computer&apos;s volume set while this program runs</translation>
    </message>
    <message>
        <source>保存成功!</source>
        <translation>Saved!</translation>
    </message>
</context>
<context>
    <name>WeekPreviewWindow</name>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>不播音，全天不打铃</source>
        <translation>No broadcast: no bells all day</translation>
    </message>
    <message>
        <source>按“%1”打铃</source>
        <translation>Bells of &quot;%1&quot;</translation>
    </message>
    <message>
        <source>，调休按%1上课</source>
        <translation>, make-up day: classes as on %1</translation>
    </message>
    <message>
        <source>（特殊作息日）</source>
        <translation> (special day)</translation>
    </message>
    <message>
        <source>，%1 周</source>
        <translation>, week %1</translation>
    </message>
    <message>
        <source>，作息期“%1”</source>
        <translation>, term &quot;%1&quot;</translation>
    </message>
    <message>
        <source>，%1 项</source>
        <translation>, %1 bells</translation>
    </message>
    <message>
        <source>（今天临时变更了时间）</source>
        <translation> (today&apos;s times shifted)</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>  ⚠ %1 个问题</source>
        <translation>  ⚠ %1 problems</translation>
    </message>
    <message>
        <source>&lt;span style=&apos;border:2px solid red; color:red&apos;&gt;红框 = 有问题&lt;/span&gt;</source>
        <translation>&lt;span style=&apos;border:2px solid red; color:red&apos;&gt;Red frame = a problem&lt;/span&gt;</translation>
    </message>
    <message>
        <source>&lt;span style=&apos;background:%1&apos;&gt;&amp;nbsp;不播音&amp;nbsp;&lt;/span&gt;</source>
        <translation>&lt;span style=&apos;background:%1&apos;&gt;&amp;nbsp;No broadcast&amp;nbsp;&lt;/span&gt;</translation>
    </message>
    <message>
        <source>日期 / 时间</source>
        <translation>Date / time</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>What</translation>
    </message>
    <message>
        <source>导出 PDF（张贴用）</source>
        <translation>Export PDF (to post)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>试听选中的一项</source>
        <translation>Listen to the chosen bell</translation>
    </message>
    <message>
        <source>打铃预览</source>
        <translation>Bell preview</translation>
    </message>
    <message>
        <source>无法写入文件：%1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
    <message>
        <source>打铃预览 %1 起 %2 天</source>
        <translation>Bell preview from %1, %2 days</translation>
    </message>
    <message>
        <source>已导出：%1</source>
        <translation>Exported: %1</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>ZonesPage</name>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>区域（每个区域一路扬声器）</source>
        <translation>Zones (one loudspeaker line each)</translation>
    </message>
    <message>
        <source>添加区域</source>
        <translation>Add zone</translation>
    </message>
    <message>
        <source>改名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>选中的区域</source>
        <translation>Selected zone</translation>
    </message>
    <message>
        <source>试音</source>
        <translation>Test tone</translation>
    </message>
    <message>
        <source>只在这个区域播放三声提示音</source>
        <translation>Play three beeps in this zone only</translation>
    </message>
    <message>
        <source>输出（扬声器）：</source>
        <translation>Output (loudspeakers):</translation>
    </message>
    <message>
        <source>音量：</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>区域组（几个区域一起播放）</source>
        <translation>Zone groups (several zones together)</translation>
    </message>
    <message>
        <source>添加组</source>
        <translation>Add group</translation>
    </message>
    <message>
        <source>选中的组包括（打勾）：</source>
        <translation>The selected group holds (ticked):</translation>
    </message>
    <message>
        <source>区域改名</source>
        <translation>Rename zone</translation>
    </message>
    <message>
        <source>添加区域组</source>
        <translation>Add zone group</translation>
    </message>
    <message>
        <source>区域组改名</source>
        <translation>Rename zone group</translation>
    </message>
    <message>
        <source>%1&#x3000;—&#x3000;%2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>（还没有区域）</source>
        <translation>(no zones yet)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>（现在不可用）</source>
        <translation>(not available now)</translation>
    </message>
    <message>
        <source>%1&#x3000;—&#x3000;%2，音量 %3%</source>
        <translation>%1 — %2, volume %3%</translation>
    </message>
    <message>
        <source>⚠ 这个输出现在找不到：请检查功放和连线。</source>
        <translation>⚠ This output cannot be found now: check the amplifier and the cables.</translation>
    </message>
    <message>
        <source>区域“%1”</source>
        <translation>Zone “%1”</translation>
    </message>
    <message>
        <source>“全部”是系统自带的，不能再用作名称。</source>
        <translation>The built-in all-zones name cannot be used again.</translation>
    </message>
    <message>
        <source>名称太长（最多 50 个字）。</source>
        <translation>The name is too long (50 characters at most).</translation>
    </message>
    <message>
        <source>名称里不能有顿号、逗号或分号。</source>
        <translation>A name may not contain commas or semicolons.</translation>
    </message>
    <message>
        <source>已经有叫“%1”的区域。</source>
        <translation>There is already a zone called “%1”.</translation>
    </message>
    <message>
        <source>已经有叫“%1”的区域组。</source>
        <translation>There is already a zone group called “%1”.</translation>
    </message>
    <message>
        <source>数据库现在不能写入，区域没有改动。</source>
        <translation>The database cannot be written now; the zones were not changed.</translation>
    </message>
    <message>
        <source>删除区域“%1”？选了它的项目不再在那里播放。</source>
        <translation>Delete the zone “%1”? Entries that chose it no longer sound there.</translation>
    </message>
    <message>
        <source>删除区域组“%1”？选了它的项目不再在那里播放。</source>
        <translation>Delete the zone group “%1”? Entries that chose it no longer sound there.</translation>
    </message>
    <message>
        <source>“全部”就是所有区域，无需添加。没有选择区域的项目仍在默认输出（本机声卡）播放。</source>
        <translation>The built-in all-zones name covers every zone; there is no need to add it. Entries without zones still play in the default output (this PC&apos;s sound card).</translation>
    </message>
    <message>
        <source>正在读取输出列表…</source>
        <translation>Reading the list of outputs…</translation>
    </message>
    <message>
        <source>默认输出（本机声卡）</source>
        <translation>Default output (this PC&apos;s sound card)</translation>
    </message>
</context>
<context>
    <name>alerts</name>
    <message>
        <source>铃声无声</source>
        <translation>Bell was silent</translation>
    </message>
    <message>
        <source>铃声文件不存在</source>
        <translation>Bell file missing</translation>
    </message>
    <message>
        <source>铃声不能播放</source>
        <translation>Bell cannot play</translation>
    </message>
    <message>
        <source>没有声音设备, 铃声未响</source>
        <translation>No sound device, bell did not ring</translation>
    </message>
    <message>
        <source>语音未设置, 朗读未响</source>
        <translation>Speech not set up, reading did not sound</translation>
    </message>
    <message>
        <source>错过的铃声</source>
        <translation>Missed bells</translation>
    </message>
    <message>
        <source>紧急广播开始</source>
        <translation>Emergency broadcast started</translation>
    </message>
    <message>
        <source>紧急广播解除</source>
        <translation>Emergency broadcast cleared</translation>
    </message>
    <message>
        <source>备用电脑已接管</source>
        <translation>Standby PC took over</translation>
    </message>
    <message>
        <source>共享数据库连接中断</source>
        <translation>Shared database connection lost</translation>
    </message>
    <message>
        <source>共享数据库已恢复</source>
        <translation>Shared database back</translation>
    </message>
    <message>
        <source>声音输出中断</source>
        <translation>Sound output lost</translation>
    </message>
    <message>
        <source>声音输出已恢复</source>
        <translation>Sound output back</translation>
    </message>
    <message>
        <source>每日报告</source>
        <translation>Daily report</translation>
    </message>
    <message>
        <source>测试消息</source>
        <translation>Test message</translation>
    </message>
</context>
<context>
    <name>audio</name>
    <message>
        <source>初始化错误</source>
        <translation>Initialisation error</translation>
    </message>
    <message>
        <source>不能播放:</source>
        <translation>Cannot play: </translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File: </translation>
    </message>
    <message>
        <source> 不存在</source>
        <translation> does not exist</translation>
    </message>
    <message>
        <source> 文件不存在!</source>
        <translation>: file does not exist!</translation>
    </message>
    <message>
        <source>无法解码，文件可能已损坏</source>
        <translation>cannot be decoded, the file may be damaged</translation>
    </message>
    <message>
        <source>不是音频文件</source>
        <translation>not an audio file</translation>
    </message>
    <message>
        <source>空文件</source>
        <translation>empty file</translation>
    </message>
    <message>
        <source>没有读取权限</source>
        <translation>no permission to read</translation>
    </message>
    <message>
        <source>读取出错</source>
        <translation>read error</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>链接指向的文件不存在</source>
        <translation>the link points to a missing file</translation>
    </message>
    <message>
        <source>符号链接循环</source>
        <translation>symbolic link loop</translation>
    </message>
    <message>
        <source>文件名编码无效，程序无法打开</source>
        <translation>invalid file name encoding, the program cannot open it</translation>
    </message>
    <message>
        <source>检查时文件已不存在</source>
        <translation>the file was gone when checked</translation>
    </message>
    <message>
        <source>  （</source>
        <translation>  (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>单曲播放-列表框</source>
        <translation>Once, list</translation>
    </message>
    <message>
        <source>单曲循环-列表框</source>
        <translation>Loop, list</translation>
    </message>
    <message>
        <source>顺序播放-列表框</source>
        <translation>In order, list</translation>
    </message>
    <message>
        <source>随机播放-列表框</source>
        <translation>Shuffle, list</translation>
    </message>
    <message>
        <source>单曲播放-默认目录</source>
        <translation>Once, default folder</translation>
    </message>
    <message>
        <source>单曲循环-默认目录</source>
        <translation>Loop, default folder</translation>
    </message>
    <message>
        <source>顺序播放-默认目录</source>
        <translation>In order, default folder</translation>
    </message>
    <message>
        <source>随机播放-默认目录</source>
        <translation>Shuffle, default folder</translation>
    </message>
    <message>
        <source>顺序播放-指定目录</source>
        <translation>In order, timed folder</translation>
    </message>
    <message>
        <source>随机播放-指定目录</source>
        <translation>Shuffle, timed folder</translation>
    </message>
</context>
<context>
    <name>calendar</name>
    <message>
        <source>请选择日期</source>
        <translation>Please choose a date</translation>
    </message>
    <message>
        <source>结束日期 %1 早于开始日期 %2，请重新选择</source>
        <translation>The end date %1 is before the start date %2; please choose again</translation>
    </message>
    <message>
        <source>一次最多设置 %1 天（一年），请缩短日期范围</source>
        <translation>At most %1 days (a year) can be set at once; please shorten the range</translation>
    </message>
    <message>
        <source>不播音日</source>
        <translation>No-broadcast day</translation>
    </message>
    <message>
        <source>特殊作息日</source>
        <translation>Special day</translation>
    </message>
    <message>
        <source>调休上课日</source>
        <translation>Make-up workday</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>请选择一张已有的作息时间表</source>
        <translation>Please choose an existing timetable</translation>
    </message>
    <message>
        <source>请选择这一天按星期几上课</source>
        <translation>Please choose which weekday this day runs as</translation>
    </message>
    <message>
        <source>%1 已设为特殊作息日（%2）。不播音日优先于特殊作息日，请先删除这一天的特殊作息，再设为不播音日</source>
        <translation>%1 is already a special day (%2). A no-broadcast day takes precedence over a special day: remove the special day first, then make it a no-broadcast day</translation>
    </message>
    <message>
        <source>%1 已设为调休上课日。不播音日优先于调休上课日，请先删除这一天的调休，再设为不播音日</source>
        <translation>%1 is already a make-up workday. A no-broadcast day takes precedence over a make-up workday: remove the make-up day first, then make it a no-broadcast day</translation>
    </message>
    <message>
        <source>%1 是不播音日，这一天不会打铃（不播音日优先）。请先删除这一天的不播音，再设为%2</source>
        <translation>%1 is a no-broadcast day: no bell rings that day (no-broadcast takes precedence). Remove the no-broadcast day first, then make it a %2</translation>
    </message>
    <message>
        <source>不播音</source>
        <translation>No broadcast</translation>
    </message>
    <message>
        <source>作息表：%1</source>
        <translation>Timetable: %1</translation>
    </message>
    <message>
        <source>按%1上课</source>
        <translation>Runs as %1</translation>
    </message>
    <message>
        <source>“%1”应是一个列表</source>
        <translation>&quot;%1&quot; should be a list</translation>
    </message>
    <message>
        <source>“%1”的第 %2 项不是对象</source>
        <translation>Item %2 of &quot;%1&quot; is not an object</translation>
    </message>
    <message>
        <source>“%1”的第 %2 项：%3</source>
        <translation>Item %2 of &quot;%1&quot;: %3</translation>
    </message>
    <message>
        <source>“%1”不是 yyyy-MM-dd 形式的日期：%2</source>
        <translation>&quot;%1&quot; is not a date of the form yyyy-MM-dd: %2</translation>
    </message>
    <message>
        <source>%1 不播音 %2</source>
        <translation>%1 no broadcast %2</translation>
    </message>
    <message>
        <source>按“%1”打铃</source>
        <translation>rings by &quot;%1&quot;</translation>
    </message>
    <message>
        <source>调休，按%1上课</source>
        <translation>make-up day, runs as %1</translation>
    </message>
    <message>
        <source>（补 %1）</source>
        <translation> (for %1)</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>不是 JSON 校历文件：%1</source>
        <translation>Not a JSON calendar file: %1</translation>
    </message>
    <message>
        <source>不是 Tolvane 的校历文件（缺少 &quot;format&quot;: &quot;%1&quot;）</source>
        <translation>Not a Tolvane calendar file (&quot;format&quot;: &quot;%1&quot; is missing)</translation>
    </message>
    <message>
        <source>校历文件的版本 %1 比本程序新，请先升级 Tolvane</source>
        <translation>The calendar file&apos;s version %1 is newer than this program; please upgrade Tolvane first</translation>
    </message>
    <message>
        <source>%1 出现了两次</source>
        <translation>%1 appears twice</translation>
    </message>
    <message>
        <source>%1 的 weekday 应是 1（星期一）到 7（星期日）</source>
        <translation>The weekday of %1 should be 1 (Monday) to 7 (Sunday)</translation>
    </message>
    <message>
        <source>weeks 的每一项应是作息时间表的名称或空</source>
        <translation>Every item of weeks should be a timetable name or empty</translation>
    </message>
    <message>
        <source>%1 既是不播音日又是特殊作息日或调休上课日</source>
        <translation>%1 is both a no-broadcast day and a special day or make-up workday</translation>
    </message>
    <message>
        <source>%1 的特殊作息日指定的作息时间表“%2”不存在</source>
        <translation>The timetable &quot;%2&quot; named by the special day %1 does not exist</translation>
    </message>
    <message>
        <source>新增 </source>
        <translation>Add </translation>
    </message>
    <message>
        <source>改为 %1（原为 %2）</source>
        <translation>Change to %1 (was %2)</translation>
    </message>
    <message>
        <source>本周：%1 周</source>
        <translation>This week: week %1</translation>
    </message>
    <message>
        <source>作息期：%1</source>
        <translation>Term: %1</translation>
    </message>
    <message>
        <source>&#x3000;</source>
        <translation>  </translation>
    </message>
    <message>
        <source>校历：%1 指定的作息时间表“%2”不存在，今天按“%3”打铃</source>
        <translation>Calendar: the timetable &quot;%2&quot; named for %1 does not exist; today rings by &quot;%3&quot;</translation>
    </message>
    <message>
        <source>文件太大（超过 %1 MB），不像节假日日历，未导入</source>
        <translation>The file is too large (over %1 MB) for a holiday calendar; nothing imported</translation>
    </message>
    <message>
        <source>文件是空的，没有可导入的日期</source>
        <translation>The file is empty; there are no dates to import</translation>
    </message>
    <message>
        <source>这不是 ICS 日历文件（应以 BEGIN:VCALENDAR 开始），未导入</source>
        <translation>This is not an ICS calendar file (it should begin with BEGIN:VCALENDAR); nothing imported</translation>
    </message>
    <message>
        <source>无法打开文件：%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>将导入 %1 个不播音日、%2 个调休上课日、%3 个特殊作息日：</source>
        <translation>Will import %1 no-broadcast days, %2 make-up workdays, %3 special days:</translation>
    </message>
    <message>
        <source>%1 %2  不播音  %3</source>
        <translation>%1 %2  no broadcast  %3</translation>
    </message>
    <message>
        <source>%1 %2  调休上课，按%3的课表打铃  %4</source>
        <translation>%1 %2  make-up workday, rings by %3&apos;s timetable  %4</translation>
    </message>
    <message>
        <source>%1 %2  特殊作息，按“%3”打铃  %4</source>
        <translation>%1 %2  special day, rings by &quot;%3&quot;  %4</translation>
    </message>
    <message>
        <source>跳过 %1 个事件：重复事件 %2 个，带具体时间的事件 %3 个，没有日期或日期不合理的事件 %4 个</source>
        <translation>Skipped %1 events: %2 repeating, %3 with a time of day, %4 without a date or with an unreasonable date</translation>
    </message>
    <message>
        <source>导入已中止，没有写入任何日期</source>
        <translation>Import stopped; no date was written</translation>
    </message>
    <message>
        <source>导入完成：新写入 %1 天，%2 天原来就是这样</source>
        <translation>Import done: %1 days written, %2 days were already so</translation>
    </message>
    <message>
        <source>；%1 天已有其他设置，未改动</source>
        <translation>; %1 days had other settings and were left alone</translation>
    </message>
    <message>
        <source>请为%1起一个名字</source>
        <translation>Please give the %1 a name</translation>
    </message>
    <message>
        <source>%1名称“%2”的首尾不能有空格</source>
        <translation>The %1 name &quot;%2&quot; may not begin or end with a space</translation>
    </message>
    <message>
        <source>%1名称“%2”太长（最多 %3 个字）</source>
        <translation>The %1 name &quot;%2&quot; is too long (at most %3 characters)</translation>
    </message>
    <message>
        <source>作息期</source>
        <translation>term</translation>
    </message>
    <message>
        <source>作息期“%1”缺少开始或结束日期</source>
        <translation>The term &quot;%1&quot; lacks a start or end date</translation>
    </message>
    <message>
        <source>作息期“%1”的结束日期 %2 早于开始日期 %3</source>
        <translation>The term &quot;%1&quot; ends on %2, before its start %3</translation>
    </message>
    <message>
        <source>作息期“%1”的作息时间表“%2”不存在</source>
        <translation>The timetable &quot;%2&quot; of the term &quot;%1&quot; does not exist</translation>
    </message>
    <message>
        <source>轮换周</source>
        <translation>rotation</translation>
    </message>
    <message>
        <source>轮换周“%1”没有设置任何一周</source>
        <translation>The rotation &quot;%1&quot; has no week set</translation>
    </message>
    <message>
        <source>轮换周“%1”有 %2 周；一个轮换应有 %3 到 %4 周</source>
        <translation>The rotation &quot;%1&quot; has %2 weeks; a rotation has %3 to %4 weeks</translation>
    </message>
    <message>
        <source>轮换周“%1”缺少起始日（A 周的星期一）</source>
        <translation>The rotation &quot;%1&quot; lacks its first day (the Monday of week A)</translation>
    </message>
    <message>
        <source>轮换周“%1”的起始日 %2 是%3，不是星期一</source>
        <translation>The first day %2 of the rotation &quot;%1&quot; is a %3, not a Monday</translation>
    </message>
    <message>
        <source>轮换周“%1”的 %2 周的作息时间表“%3”不存在</source>
        <translation>The timetable &quot;%3&quot; of week %2 of the rotation &quot;%1&quot; does not exist</translation>
    </message>
    <message>
        <source>轮换周“%1”所属的作息期“%2”不存在</source>
        <translation>The term &quot;%2&quot; of the rotation &quot;%1&quot; does not exist</translation>
    </message>
    <message>
        <source>已有名为“%1”的作息期</source>
        <translation>A term named &quot;%1&quot; already exists</translation>
    </message>
    <message>
        <source>作息期“%1”（%2 至 %3）与“%4”（%5 至 %6）的日期重叠</source>
        <translation>The term &quot;%1&quot; (%2 to %3) overlaps &quot;%4&quot; (%5 to %6)</translation>
    </message>
    <message>
        <source>已有名为“%1”的轮换周</source>
        <translation>A rotation named &quot;%1&quot; already exists</translation>
    </message>
    <message>
        <source>不属于任何作息期的轮换周只能有一个</source>
        <translation>Only one rotation may belong to no term</translation>
    </message>
    <message>
        <source>作息期“%1”已有一个轮换周</source>
        <translation>The term &quot;%1&quot; already has a rotation</translation>
    </message>
    <message>
        <source>轮换周“%1”属于作息期“%2”，请先删除或改动这个轮换周</source>
        <translation>The rotation &quot;%1&quot; belongs to the term &quot;%2&quot;: delete or change that rotation first</translation>
    </message>
    <message>
        <source>%1：%2 至 %3，%4</source>
        <translation>%1: %2 to %3, %4</translation>
    </message>
    <message>
        <source>%1 周 %2</source>
        <translation>week %1 %2</translation>
    </message>
    <message>
        <source>按作息期</source>
        <translation>by term</translation>
    </message>
    <message>
        <source>%1：%2（从 %3 起</source>
        <translation>%1: %2 (from %3</translation>
    </message>
    <message>
        <source>，只在作息期“%1”内</source>
        <translation>, only within the term &quot;%1&quot;</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>铃声</source>
        <translation>Bell</translation>
    </message>
    <message>
        <source>音乐</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>朗读</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>电台</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>指定的作息时间表“%1”不存在，这一天按“%2”打铃</source>
        <translation>The timetable &quot;%1&quot; named does not exist; this day rings by &quot;%2&quot;</translation>
    </message>
    <message>
        <source>结束时间不晚于开始时间，不会播放</source>
        <translation>The end is not after the start: it will not play</translation>
    </message>
    <message>
        <source>声音文件不存在或不能打开：%1</source>
        <translation>The sound file is missing or cannot be opened: %1</translation>
    </message>
    <message>
        <source>目录不存在或不能打开：%1</source>
        <translation>The directory is missing or cannot be opened: %1</translation>
    </message>
    <message>
        <source>文本文件不存在：%1</source>
        <translation>The text file does not exist: %1</translation>
    </message>
    <message>
        <source>音乐与铃声时间重叠：“%1”</source>
        <translation>Music overlaps a bell: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>与“%1”同时播放</source>
        <translation>Plays at the same time as &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>clocktexts</name>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
</context>
<context>
    <name>controlsocket</name>
    <message>
        <source>未设置 XDG_RUNTIME_DIR</source>
        <translation>XDG_RUNTIME_DIR is not set</translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR (%1) 不是目录</source>
        <translation>XDG_RUNTIME_DIR (%1) is not a directory</translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR (%1) 不属于当前用户</source>
        <translation>XDG_RUNTIME_DIR (%1) does not belong to the current user</translation>
    </message>
    <message>
        <source>没有正在运行的 Tolvane，什么也没有做 (no copy of Tolvane runs; nothing was done)</source>
        <translation>No copy of Tolvane runs; nothing was done</translation>
    </message>
    <message>
        <source>无法把 %1 设为只有本用户可用</source>
        <translation>Cannot make %1 usable by this user only</translation>
    </message>
</context>
<context>
    <name>core</name>
    <message>
        <source>紧急广播不可用</source>
        <translation>The emergency broadcast is unavailable</translation>
    </message>
    <message>
        <source>播放记录不能写入数据库</source>
        <translation>The play log cannot be written to the database</translation>
    </message>
    <message>
        <source>铃声未响: %1 (%2)</source>
        <translation>Bell did not sound: %1 (%2)</translation>
    </message>
    <message>
        <source>[Store] group=%1 要求共享数据库 (engine=postgresql)，本机单独打铃</source>
        <translation>[Store] group=%1 needs a shared database (engine=postgresql); this PC rings alone</translation>
    </message>
    <message>
        <source>%1 接替 %2 打铃</source>
        <translation>%1 took over the bells from %2</translation>
    </message>
    <message>
        <source>作息时间表已由 %1 更新</source>
        <translation>The timetables were updated by %1</translation>
    </message>
    <message>
        <source>另一台打铃电脑</source>
        <translation>another bell PC</translation>
    </message>
</context>
<context>
    <name>editing</name>
    <message>
        <source>%1  (已损坏, 不能恢复)</source>
        <translation>%1  (damaged, cannot be restored)</translation>
    </message>
    <message>
        <source>%1 %2条</source>
        <translation>%1: %2 entries</translation>
    </message>
    <message>
        <source>(没有作息时间表)</source>
        <translation>(no timetables)</translation>
    </message>
    <message>
        <source>真的要恢复 ＂%1＂ 的备份吗？现在的全部作息时间表会先另存一份备份，然后被替换。</source>
        <translation>Really restore the backup of &quot;%1&quot;? All the present timetables are first saved in a backup of their own, then replaced.</translation>
    </message>
    <message>
        <source>备份已损坏, 不能恢复: </source>
        <translation>The backup is damaged and cannot be restored: </translation>
    </message>
    <message>
        <source>不能先备份现在的作息时间表, 没有恢复: </source>
        <translation>The present timetables could not be backed up first; nothing restored: </translation>
    </message>
    <message>
        <source>没有恢复: </source>
        <translation>Not restored: </translation>
    </message>
    <message>
        <source>已经有名为“%1”的紧急广播</source>
        <translation>An emergency broadcast named &quot;%1&quot; already exists</translation>
    </message>
    <message>
        <source>声音文件不存在：%1</source>
        <translation>The sound file does not exist: %1</translation>
    </message>
    <message>
        <source>确定要删除紧急广播“%1”吗？</source>
        <translation>Delete the emergency broadcast &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>重复间隔应在 0 到 %1 分钟之间</source>
        <translation>The repeat interval must be 0 to %1 minutes</translation>
    </message>
    <message>
        <source>请输入主题内容!</source>
        <translation>Please enter a subject!</translation>
    </message>
    <message>
        <source>开始时间不能大于结束时间，请重新输入时间范围!</source>
        <translation>The start may not be after the end; please enter the times again!</translation>
    </message>
    <message>
        <source>请选择所需播放的歌曲!</source>
        <translation>Please choose the song to play!</translation>
    </message>
    <message>
        <source>请选择所播放的目录!</source>
        <translation>Please choose the folder to play!</translation>
    </message>
    <message>
        <source>请选择所要朗读的文件!</source>
        <translation>Please choose the file to read aloud!</translation>
    </message>
    <message>
        <source>请选择播音日期!</source>
        <translation>Please choose the days it plays!</translation>
    </message>
    <message>
        <source>列表框没有音乐，请增加!</source>
        <translation>The music list is empty; please add songs!</translation>
    </message>
    <message>
        <source>作息时间表已由 %1 更新</source>
        <translation>The timetables were updated by %1</translation>
    </message>
    <message>
        <source>另一台打铃电脑</source>
        <translation>another bell PC</translation>
    </message>
    <message>
        <source>；正在编辑的行已保留，保存时核对是否冲突</source>
        <translation>; the row being edited is kept and checked for a conflict when saved</translation>
    </message>
    <message>
        <source>无法读取 %1，没有覆盖它</source>
        <translation>Cannot read %1; it was not overwritten</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>文件名应以 .csv 或 .json 结尾</source>
        <translation>The file name should end in .csv or .json</translation>
    </message>
    <message>
        <source>不能写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>不能读取 %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 太大</source>
        <translation>%1 is too large</translation>
    </message>
    <message>
        <source>不能导入: </source>
        <translation>Cannot import: </translation>
    </message>
    <message>
        <source>%1 个作息时间表 (%2), %3 条铃声</source>
        <translation>%1 timetable(s) (%2), %3 bell(s)</translation>
    </message>
    <message>
        <source>; %1 行不能导入, 请改正文件后再导入</source>
        <translation>; %1 rows cannot be imported: correct the file and import it again</translation>
    </message>
    <message>
        <source>导入前的备份失败, 没有导入: </source>
        <translation>The backup before the import failed; nothing imported: </translation>
    </message>
    <message>
        <source>没有导入: </source>
        <translation>Not imported: </translation>
    </message>
    <message>
        <source>真的要删除 ＂</source>
        <translation>Really delete the timetable &quot;</translation>
    </message>
    <message>
        <source>＂ 作息时间表吗？</source>
        <translation>&quot;?</translation>
    </message>
</context>
<context>
    <name>exchangecommand</name>
    <message>
        <source>tolvane: 没有名为 &quot;%1&quot; 的作息时间表</source>
        <translation>tolvane: there is no timetable named &quot;%1&quot;</translation>
    </message>
    <message>
        <source>tolvane: 不能写入 %1: %2</source>
        <translation>tolvane: cannot write %1: %2</translation>
    </message>
    <message>
        <source>已导出 %1 个作息时间表, %2 条铃声到 %3</source>
        <translation>Exported %1 timetable(s), %2 bell(s) to %3</translation>
    </message>
    <message>
        <source>tolvane: 导入前的备份失败, 没有导入: %1</source>
        <translation>tolvane: the backup before the import failed, nothing imported: %1</translation>
    </message>
    <message>
        <source>tolvane: 不能读取 %1: %2</source>
        <translation>tolvane: cannot read %1: %2</translation>
    </message>
    <message>
        <source>tolvane: %1 太大</source>
        <translation>tolvane: %1 is too large</translation>
    </message>
    <message>
        <source>tolvane: %1 没有导入: %2</source>
        <translation>tolvane: %1 not imported: %2</translation>
    </message>
    <message>
        <source>只有一个作息时间表的文件才能改名导入</source>
        <translation>only a file with a single timetable can be imported under a new name</translation>
    </message>
    <message>
        <source>已导入 %1 个作息时间表, %2 条铃声</source>
        <translation>Imported %1 timetable(s), %2 bell(s)</translation>
    </message>
    <message>
        <source>正在运行的 Tolvane 已读入新的校历</source>
        <translation>The running Tolvane has read the new calendar</translation>
    </message>
    <message>
        <source>tolvane: 正在运行的 Tolvane 没有读入新的校历 (%1), 它在下次启动或换日时读入</source>
        <translation>tolvane: the running Tolvane did not read the new calendar (%1); it reads it at its next start or the next day</translation>
    </message>
    <message>
        <source>没有回答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>tolvane: %1 太大, 没有导入</source>
        <translation>tolvane: %1 is too large, not imported</translation>
    </message>
    <message>
        <source>tolvane: %1 没有导入, 什么也没有写入: %2</source>
        <translation>tolvane: %1 not imported, nothing written: %2</translation>
    </message>
    <message>
        <source>将改动 %1 项，%2 项原来就是这样：</source>
        <translation>Will change %1 items, %2 items are already so:</translation>
    </message>
    <message>
        <source>导入完成：改动 %1 项</source>
        <translation>Import done: %1 items changed</translation>
    </message>
    <message>
        <source>tolvane: %1: 文件名应以 .json 或 .ics 结尾</source>
        <translation>tolvane: %1: the file name should end in .json or .ics</translation>
    </message>
    <message>
        <source>tolvane: 不能读取校历: %1</source>
        <translation>tolvane: cannot read the calendar: %1</translation>
    </message>
    <message>
        <source>%1 个不播音日、%2 个特殊作息日</source>
        <translation>%1 no-broadcast days, %2 special days</translation>
    </message>
    <message>
        <source>、%1 个调休上课日、%2 个作息期、%3 个轮换周</source>
        <translation>, %1 make-up workdays, %2 terms, %3 rotations</translation>
    </message>
    <message>
        <source>已导出 %1 到 %2</source>
        <translation>Exported %1 to %2</translation>
    </message>
    <message>
        <source>调休上课日、作息期和轮换周无法用 ICS 表示，没有写入；要完整交换校历，请导出为 .json</source>
        <translation>Make-up workdays, terms and rotations cannot be expressed in ICS and were not written; export to .json to exchange the whole calendar</translation>
    </message>
    <message>
        <source>tolvane: %1 没有导入: 文件中没有可导入的全天事件
%2</source>
        <translation>tolvane: %1 not imported: the file has no all-day events to import
%2</translation>
    </message>
    <message>
        <source>tolvane: %1: 文件名应以 .csv 或 .json 结尾</source>
        <translation>tolvane: %1: the file name should end in .csv or .json</translation>
    </message>
</context>
<context>
    <name>nextentry</name>
    <message>
        <source>%1 小时 %2 分 %3 秒</source>
        <translation>%1 h %2 min %3 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source> (还有 </source>
        <translation> (in </translation>
    </message>
    <message>
        <source>下一个: </source>
        <translation>Next: </translation>
    </message>
    <message>
        <source>今日已无后续铃声</source>
        <translation>No more bells today</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>无法创建目录 </source>
        <translation>Cannot make the directory </translation>
    </message>
    <message>
        <source>无法写入 </source>
        <translation>Cannot write </translation>
    </message>
    <message>
        <source>无法删除 </source>
        <translation>Cannot delete </translation>
    </message>
</context>
<context>
    <name>playlog</name>
    <message>
        <source>已播放</source>
        <translation>Sounded</translation>
    </message>
    <message>
        <source>无声</source>
        <translation>Silent</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>File missing</translation>
    </message>
    <message>
        <source>不能播放</source>
        <translation>Cannot play</translation>
    </message>
    <message>
        <source>没有声音设备</source>
        <translation>No sound device</translation>
    </message>
    <message>
        <source>语音未设置</source>
        <translation>Speech not set up</translation>
    </message>
    <message>
        <source>电台</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>提前停止</source>
        <translation>Stopped early</translation>
    </message>
    <message>
        <source>错过</source>
        <translation>Missed</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>By hand</translation>
    </message>
    <message>
        <source>试听</source>
        <translation>Audition</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>时间表</source>
        <translation>Timetable</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>项目</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>延迟(毫秒)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>峰值</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>Ended</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>今天: %1 次成功, %2 次无声, %3 次错过</source>
        <translation>Today: %1 sounded, %2 silent, %3 missed</translation>
    </message>
    <message>
        <source>, %1 次失败</source>
        <translation>, %1 failed</translation>
    </message>
    <message>
        <source>区域输出不可用</source>
        <translation>zone output unavailable</translation>
    </message>
    <message>
        <source>区域</source>
        <translation>Zones</translation>
    </message>
</context>
<context>
    <name>remote</name>
    <message>
        <source>这台电脑没有可用的 TLS (OpenSSL)</source>
        <translation>This computer has no usable TLS (OpenSSL)</translation>
    </message>
    <message>
        <source>证书文件不能读取: </source>
        <translation>The certificate file cannot be read: </translation>
    </message>
    <message>
        <source>密钥文件不能读取: </source>
        <translation>The key file cannot be read: </translation>
    </message>
    <message>
        <source>证书文件不是 PEM 证书: </source>
        <translation>The certificate file is not a PEM certificate: </translation>
    </message>
    <message>
        <source>密钥文件不是 PEM 私钥: </source>
        <translation>The key file is not a PEM private key: </translation>
    </message>
    <message>
        <source>地址不对: </source>
        <translation>Wrong address: </translation>
    </message>
    <message>
        <source>网页遥控未能启动 (%1:%2): %3</source>
        <translation>The web remote control could not start (%1:%2): %3</translation>
    </message>
</context>
<context>
    <name>scheduler</name>
    <message>
        <source> 文件不存在!</source>
        <translation>: file does not exist!</translation>
    </message>
    <message>
        <source>紧急广播“%1”正在进行，请先解除警报</source>
        <translation>The emergency broadcast &quot;%1&quot; is running; give the all-clear first</translation>
    </message>
    <message>
        <source>没有名为“%1”的紧急广播</source>
        <translation>There is no emergency broadcast named &quot;%1&quot;</translation>
    </message>
    <message>
        <source>紧急广播记录未能写入：</source>
        <translation>The emergency log could not be written: </translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File: </translation>
    </message>
    <message>
        <source> 不存在</source>
        <translation> does not exist</translation>
    </message>
    <message>
        <source>请先语音初始化</source>
        <translation>Please set up speech first</translation>
    </message>
    <message>
        <source>整体提前了：</source>
        <translation>Moved earlier by: </translation>
    </message>
    <message>
        <source>分钟 !</source>
        <translation> minutes!</translation>
    </message>
    <message>
        <source>整体推迟了：</source>
        <translation>Moved later by: </translation>
    </message>
    <message>
        <source>
（本次只调整了此后的 %1 个铃声）</source>
        <translation>
(only the %1 bells from now on were changed)</translation>
    </message>
    <message>
        <source>第 %1 行的时间“%2”不是有效的时间（应为 时:分:秒），作息表未作变更。</source>
        <translation>The time &quot;%2&quot; in row %1 is not a valid time (it should be hh:mm:ss); the timetable was not changed.</translation>
    </message>
    <message>
        <source>作息表时间已还原!</source>
        <translation>The timetable&apos;s times are restored!</translation>
    </message>
</context>
<context>
    <name>services</name>
    <message>
        <source>您确定要每天 </source>
        <translation>Do you really want to power off every day after </translation>
    </message>
    <message>
        <source> 以后关机吗? </source>
        <translation>? </translation>
    </message>
    <message>
        <source>如果选择是，则每次在 </source>
        <translation>If you choose yes, the computer powers off whenever this program runs after </translation>
    </message>
    <message>
        <source> 后运行本软件就会自动关机!</source>
        <translation>!</translation>
    </message>
    <message>
        <source>定时关机未执行：设置文件中的关机时间“</source>
        <translation>The timed power-off did not run: the power-off time &quot;</translation>
    </message>
    <message>
        <source>”不是有效的时间</source>
        <translation>&quot; in the settings file is not a valid time</translation>
    </message>
    <message>
        <source>应答不完整</source>
        <translation>incomplete reply</translation>
    </message>
    <message>
        <source>应答不是服务器模式</source>
        <translation>the reply is not in server mode</translation>
    </message>
    <message>
        <source>服务器时钟未同步</source>
        <translation>the server&apos;s clock is not synchronised</translation>
    </message>
    <message>
        <source>服务器层级无效</source>
        <translation>invalid server stratum</translation>
    </message>
    <message>
        <source>应答没有发送时间</source>
        <translation>the reply has no transmit time</translation>
    </message>
    <message>
        <source>应答不属于本次请求</source>
        <translation>the reply does not belong to this request</translation>
    </message>
    <message>
        <source>时间服务器“</source>
        <translation>The time server &quot;</translation>
    </message>
    <message>
        <source>是空的</source>
        <translation>&quot; is empty</translation>
    </message>
    <message>
        <source>缺少“]”</source>
        <translation>&quot; lacks &quot;]&quot;</translation>
    </message>
    <message>
        <source>的方括号中没有地址</source>
        <translation>&quot; has no address in its brackets</translation>
    </message>
    <message>
        <source>的方括号中不是 IPv6 地址</source>
        <translation>&quot; has no IPv6 address in its brackets</translation>
    </message>
    <message>
        <source>在“]”之后只能写“:端口”</source>
        <translation>&quot; may have only &quot;:port&quot; after &quot;]&quot;</translation>
    </message>
    <message>
        <source>不是有效的 IPv6 地址（带端口时应写成 [地址]:端口）</source>
        <translation>&quot; is not a valid IPv6 address (with a port, write [address]:port)</translation>
    </message>
    <message>
        <source>缺少服务器名</source>
        <translation>&quot; lacks a server name</translation>
    </message>
    <message>
        <source>的服务器名不合法</source>
        <translation>&quot; has an invalid server name</translation>
    </message>
    <message>
        <source>%1 秒内没有应答</source>
        <translation>no reply within %1 seconds</translation>
    </message>
    <message>
        <source>找不到服务器</source>
        <translation>server not found</translation>
    </message>
    <message>
        <source>找不到服务器: </source>
        <translation>server not found: </translation>
    </message>
    <message>
        <source>不能打开网络端口: </source>
        <translation>cannot open a network port: </translation>
    </message>
    <message>
        <source>请求发送失败: </source>
        <translation>sending the request failed: </translation>
    </message>
    <message>
        <source>应答来自错误的地址 </source>
        <translation>reply from a wrong address </translation>
    </message>
    <message>
        <source>应答来自错误的端口 %1</source>
        <translation>reply from a wrong port %1</translation>
    </message>
    <message>
        <source>不能设置系统时钟（没有权限？）</source>
        <translation>cannot set the system clock (no permission?)</translation>
    </message>
    <message>
        <source>备机 (正在连接共享数据库)</source>
        <translation>Standby (connecting to the shared database)</translation>
    </message>
    <message>
        <source>主机</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>主机 (共享数据库断开，按本机载入的作息时间表继续打铃)</source>
        <translation>Main (shared database lost; ringing on by the timetable loaded here)</translation>
    </message>
    <message>
        <source>备机</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>备机 (共享数据库断开，不打铃)</source>
        <translation>Standby (shared database lost; not ringing)</translation>
    </message>
</context>
<context>
    <name>speech</name>
    <message>
        <source>语音引擎没有可用的语音（请检查是否安装了软件包 espeak-ng-data）</source>
        <translation>The speech engine has no voices (check that the package espeak-ng-data is installed)</translation>
    </message>
    <message>
        <source>还没有选择语音：请在“语音朗读初始化”中按“语音初始化”，选好语音引擎</source>
        <translation>No voice chosen yet: press &quot;Set up speech&quot; in &quot;Speech setup&quot; and choose the speech engine</translation>
    </message>
    <message>
        <source>没有第 %1 个语音：语音引擎只有 %2 个语音</source>
        <translation>There is no voice %1: the speech engine has only %2 voices</translation>
    </message>
    <message>
        <source>语音引擎无法加载语音“%1”</source>
        <translation>The speech engine cannot load the voice &quot;%1&quot;</translation>
    </message>
    <message>
        <source>请先语音初始化</source>
        <translation>Please set up speech first</translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File: </translation>
    </message>
    <message>
        <source> 不存在</source>
        <translation> does not exist</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>正在朗读：</source>
        <translation>Reading: </translation>
    </message>
</context>
<context>
    <name>store</name>
    <message>
        <source>%1 不存在</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>%1 已损坏</source>
        <translation>%1 is damaged</translation>
    </message>
    <message>
        <source>无法建立目录 %1</source>
        <translation>Cannot make the directory %1</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>%1 中没有表 %2</source>
        <translation>%1 has no table %2</translation>
    </message>
    <message>
        <source>无法建立 %1：%2</source>
        <translation>Cannot make %1: %2</translation>
    </message>
    <message>
        <source>无法建立 %1</source>
        <translation>Cannot make %1</translation>
    </message>
    <message>
        <source>%1 不是数据库文件</source>
        <translation>%1 is not a database file</translation>
    </message>
    <message>
        <source>数据库连接没有打开</source>
        <translation>The database connection is not open</translation>
    </message>
    <message>
        <source>升级前未能备份: </source>
        <translation>Could not back up before the upgrade: </translation>
    </message>
    <message>
        <source>共享数据库无法连接：按本机副本(%1)打铃，暂不能修改</source>
        <translation>The shared database cannot be reached: ringing by this PC&apos;s copy (%1); no changes for now</translation>
    </message>
    <message>
        <source>密码文件 %1 可被其他用户读取，拒绝使用；请执行 chmod 600 %1</source>
        <translation>The password file %1 can be read by other users and is not used; run chmod 600 %1</translation>
    </message>
    <message>
        <source>setinfo.ini 的 [Store] 中缺少 dbname</source>
        <translation>dbname is missing in [Store] of setinfo.ini</translation>
    </message>
    <message>
        <source>setinfo.ini 的 [Store] 中 sslmode 的值 &quot;%1&quot; 无效，应为 %2</source>
        <translation>The sslmode &quot;%1&quot; in [Store] of setinfo.ini is not valid; it should be %2</translation>
    </message>
    <message>
        <source>没有 PostgreSQL 的数据库驱动 (libqt6sql6-psql)</source>
        <translation>The PostgreSQL database driver is missing (libqt6sql6-psql)</translation>
    </message>
    <message>
        <source>setinfo.ini 的 [Store] 中 engine 的值 &quot;%1&quot; 无效，应为 sqlite 或 postgresql</source>
        <translation>The engine &quot;%1&quot; in [Store] of setinfo.ini is not valid; it should be sqlite or postgresql</translation>
    </message>
    <message>
        <source>连接失败: </source>
        <translation>Connection failed: </translation>
    </message>
    <message>
        <source>连接成功: SQLite 数据库 </source>
        <translation>Connected: SQLite database </translation>
    </message>
    <message>
        <source>连接成功: PostgreSQL %1, 数据库 %2, 用户 %3, 服务器 %4</source>
        <translation>Connected: PostgreSQL %1, database %2, user %3, server %4</translation>
    </message>
    <message>
        <source>(默认)</source>
        <translation>(default)</translation>
    </message>
</context>
</TS>
