<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CStationWindow</name>
    <message>
        <source>the image to write into every cartridge</source>
        <translation>要写入每张卡盒的映像</translation>
    </message>
    <message>
        <source>rfc2217://host:port, socket://host:port or a device</source>
        <translation>rfc2217://主机:端口、socket://主机:端口 或设备</translation>
    </message>
    <message>
        <source>&amp;Verify: read each cartridge back and compare</source>
        <translation>校验：写后读回每张卡盒并比较(&amp;V)</translation>
    </message>
    <message>
        <source>beside the image, dated</source>
        <translation>在映像旁，按日期命名</translation>
    </message>
    <message>
        <source>S&amp;ound when a cartridge is to be taken out</source>
        <translation>卡盒需取出时发声(&amp;O)</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全屏</translation>
    </message>
</context>
</TS>
